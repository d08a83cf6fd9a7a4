#pragma once

#include "Models/AppSettingsEnums.h"
#include "Platform/ColorSchemePortal.h"

#include <QObject>
#include <QPalette>

#include <optional>

namespace pastrelo::Appearance {
Q_NAMESPACE

// The colour scheme a view asks for: a fixed one, or whatever the desktop uses.
enum class Scheme { followSystem, light, dark };
Q_ENUM_NS(Scheme)

// The theme setting as a preferred scheme: "System" asks for none.
Scheme preferredScheme(AppTheme theme);

// A palette is dark when its window colour is.
bool isDarkPalette(const QPalette& palette);

// The dark test: the preferred scheme first; following the system, the desktop's own preference
// (the settings portal), and without one the palette's window lightness.
bool isDark(Scheme preferred, std::optional<ColorSchemePortal::Preference> desktop, const QPalette& palette);

} // namespace pastrelo::Appearance
