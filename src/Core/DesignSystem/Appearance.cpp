#include "Appearance.h"

namespace pastrelo::Appearance {

Scheme preferredScheme(AppTheme theme)
{
    switch (theme) {
    case AppTheme::light: return Scheme::light;
    case AppTheme::dark: return Scheme::dark;
    case AppTheme::system: return Scheme::followSystem;
    }
    return Scheme::followSystem;
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

bool isDark(Scheme preferred, std::optional<ColorSchemePortal::Preference> desktop, const QPalette& palette)
{
    switch (preferred) {
    case Scheme::light: return false;
    case Scheme::dark: return true;
    case Scheme::followSystem: break;
    }
    if (desktop == ColorSchemePortal::Preference::dark)
        return true;
    if (desktop == ColorSchemePortal::Preference::light)
        return false;
    return isDarkPalette(palette);
}

} // namespace pastrelo::Appearance
