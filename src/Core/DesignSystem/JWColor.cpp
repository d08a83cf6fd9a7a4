#include "JWColor.h"

#include "Appearance.h"

namespace pastrelo {
namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }
QColor grey(double level, double alpha) { return QColor::fromRgbF(float(level), float(level), float(level), float(alpha)); }
QColor srgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

bool paletteMatches(const AppearanceContext& appearance)
{
    return Appearance::isDarkPalette(appearance.palette) == appearance.isDark;
}

QColor label(const AppearanceContext& appearance)
{
    if (paletteMatches(appearance))
        return appearance.palette.color(QPalette::Active, QPalette::WindowText);
    return appearance.isDark ? white(0.85) : black(0.85);
}

} // namespace

QColor SystemColor::resolve(Role role, const AppearanceContext& appearance)
{
    const bool dark = appearance.isDark;
    switch (role) {
    case Role::label: return label(appearance);
    case Role::secondaryLabel: return withAlpha(label(appearance), dark ? 0.55 : 0.5);
    case Role::separator: return withAlpha(label(appearance), dark ? 0.15 : 0.1);
    case Role::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case Role::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Role::accent: return appearance.palette.color(QPalette::Active, QPalette::Highlight);
    }
    return label(appearance);
}

QString JWColor::key(Name name)
{
    switch (name) {
    case Name::cardBackground: return QStringLiteral("cardBackground");
    case Name::cardHover: return QStringLiteral("cardHover");
    case Name::selectedBorder: return QStringLiteral("selectedBorder");
    case Name::selectedBackground: return QStringLiteral("selectedBackground");
    case Name::selectedTabBackground: return QStringLiteral("selectedTabBackground");
    case Name::tabInactive: return QStringLiteral("tabInactive");
    case Name::primaryText: return QStringLiteral("primaryText");
    case Name::secondaryText: return QStringLiteral("secondaryText");
    case Name::panelBorder: return QStringLiteral("panelBorder");
    case Name::destructive: return QStringLiteral("destructive");
    case Name::actionButton: return QStringLiteral("actionButton");
    case Name::pinActive: return QStringLiteral("pinActive");
    case Name::urlText: return QStringLiteral("urlText");
    case Name::clearAll: return QStringLiteral("clearAll");
    }
    return {};
}

QColor JWColor::resolve(Name name, const AppearanceContext& appearance)
{
    using SystemColor::Role;
    const bool dark = appearance.isDark;
    switch (name) {
    case Name::cardBackground: return dark ? grey(0.22, 0.70) : white(0.70);
    case Name::cardHover: return dark ? grey(0.28, 0.85) : white(0.85);
    case Name::selectedBorder: return withAlpha(SystemColor::resolve(Role::accent, appearance), 0.4);
    case Name::selectedBackground: return dark ? grey(0.28, 0.85) : white(0.92);
    case Name::selectedTabBackground: return dark ? grey(0.35, 0.90) : white(1.0);
    case Name::tabInactive: return SystemColor::resolve(Role::secondaryLabel, appearance);
    case Name::primaryText: return SystemColor::resolve(Role::label, appearance);
    case Name::secondaryText: return SystemColor::resolve(Role::secondaryLabel, appearance);
    case Name::panelBorder: return SystemColor::resolve(Role::separator, appearance);
    case Name::destructive: return SystemColor::resolve(Role::red, appearance);
    case Name::actionButton: return dark ? white(0.12) : black(0.06);
    case Name::pinActive: return SystemColor::resolve(Role::orange, appearance);
    case Name::urlText: return dark ? srgb(0.45, 0.65, 0.92) : srgb(0.10, 0.18, 0.32);
    case Name::clearAll: return SystemColor::resolve(Role::label, appearance);
    }
    return {};
}

QColor panelMaterial(const AppearanceContext& appearance, bool translucent)
{
    QColor window = paletteMatches(appearance) ? appearance.palette.color(QPalette::Active, QPalette::Window)
                                               : (appearance.isDark ? QColor(40, 40, 42) : QColor(239, 239, 241));
    window.setAlpha(255);
    return translucent ? withAlpha(window, 0.94) : window;
}

} // namespace pastrelo
