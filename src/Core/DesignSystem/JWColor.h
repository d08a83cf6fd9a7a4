#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>

namespace pastrelo {

// What a colour is resolved for: light or dark, and the desktop's palette for the system roles.
struct AppearanceContext {
    bool isDark = false;
    QPalette palette;
};

// The desktop's semantic colours, as the views know them from the design.
namespace SystemColor {

enum class Role { label, secondaryLabel, separator, red, orange, accent };

// From the palette when it is drawn for the same appearance; otherwise (a dark theme chosen on
// a light desktop, or the reverse) from standard values, so text never vanishes on its fill.
QColor resolve(Role role, const AppearanceContext& appearance);

} // namespace SystemColor

// The panel's fourteen named colours.
namespace JWColor {

enum class Name {
    cardBackground,
    cardHover,
    selectedBorder,
    selectedBackground,
    selectedTabBackground,
    tabInactive,
    primaryText,
    secondaryText,
    panelBorder,
    destructive,
    actionButton,
    pinActive,
    urlText,
    clearAll,
};
inline constexpr std::array<Name, 14> allNames{
    Name::cardBackground,  Name::cardHover,    Name::selectedBorder, Name::selectedBackground, Name::selectedTabBackground,
    Name::tabInactive,     Name::primaryText,  Name::secondaryText,  Name::panelBorder,        Name::destructive,
    Name::actionButton,    Name::pinActive,    Name::urlText,        Name::clearAll,
};

// The constant's name, as views spell it ("cardBackground").
QString key(Name name);

QColor resolve(Name name, const AppearanceContext& appearance);

} // namespace JWColor

// The panel's own background: the window colour of the appearance, see-through (the regular
// material) only where a compositing manager can show it.
QColor panelMaterial(const AppearanceContext& appearance, bool translucent);

} // namespace pastrelo
