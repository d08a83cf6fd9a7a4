#include "AppSettingsEnums.h"

#include <algorithm>
#include <cmath>

namespace pastrelo {
namespace {

template <typename Enum, std::size_t N, typename Raw>
std::optional<Enum> findCase(const std::array<Enum, N>& cases, const Raw& raw)
{
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(AppTheme theme)
{
    switch (theme) {
    case AppTheme::light: return QStringLiteral("Light");
    case AppTheme::dark: return QStringLiteral("Dark");
    case AppTheme::system: return QStringLiteral("System");
    }
    return QStringLiteral("System");
}

std::optional<AppTheme> appThemeFromRawValue(const QString& raw) { return findCase(allAppThemes, raw); }

QString rawValue(InterfaceStyle style)
{
    switch (style) {
    case InterfaceStyle::compact: return QStringLiteral("Compact");
    case InterfaceStyle::comfortable: return QStringLiteral("Comfortable");
    case InterfaceStyle::spacious: return QStringLiteral("Spacious");
    }
    return QStringLiteral("Comfortable");
}

std::optional<InterfaceStyle> interfaceStyleFromRawValue(const QString& raw)
{
    return findCase(allInterfaceStyles, raw);
}

QString rawValue(WindowShape shape)
{
    switch (shape) {
    case WindowShape::tall: return QStringLiteral("Tall");
    case WindowShape::broad: return QStringLiteral("Broad");
    }
    return QStringLiteral("Tall");
}

std::optional<WindowShape> windowShapeFromRawValue(const QString& raw) { return findCase(allWindowShapes, raw); }

QString label(WindowShape shape) { return rawValue(shape); }

QSize dimensions(WindowShape shape, double scale)
{
    // A scale that is not a number would make every size undefined; treat it as the default.
    if (std::isnan(scale))
        scale = 1.0;
    const double s = scale >= 1.35 ? 1.35 : std::max(scale, 0.8);

    const bool tall = shape == WindowShape::tall;
    const double baseWidth = tall ? 420 : 560;
    const double baseHeight = tall ? 560 : 470;
    const double minWidth = tall ? 360 : 440;
    const double minHeight = tall ? 460 : 420;

    const auto fit = [s](double base, double maximum, double minimum) {
        const double value = std::max(std::min(s * base, maximum), minimum);
        return static_cast<int>(std::lround(value)); // halves away from zero
    };
    return QSize(fit(baseWidth, 750, minWidth), fit(baseHeight, 900, minHeight));
}

QString rawValue(FileStorageMode mode)
{
    switch (mode) {
    case FileStorageMode::referenceOnly: return QStringLiteral("Store file reference only");
    case FileStorageMode::copyContents: return QStringLiteral("Copy file contents");
    }
    return QStringLiteral("Store file reference only");
}

std::optional<FileStorageMode> fileStorageModeFromRawValue(const QString& raw)
{
    return findCase(allFileStorageModes, raw);
}

QString rawValue(SensitiveContentAction action)
{
    switch (action) {
    case SensitiveContentAction::show: return QStringLiteral("Show");
    case SensitiveContentAction::hide: return QStringLiteral("Hide");
    case SensitiveContentAction::showFirstThree: return QStringLiteral("Show first 3 characters");
    case SensitiveContentAction::dontCopy: return QStringLiteral("Don't copy it");
    }
    return QStringLiteral("Hide");
}

std::optional<SensitiveContentAction> sensitiveContentActionFromRawValue(const QString& raw)
{
    return findCase(allSensitiveContentActions, raw);
}

std::optional<AutoDeleteHistory> autoDeleteHistoryFromRawValue(std::int64_t hours)
{
    return findCase(allAutoDeleteHistories, hours);
}

QString label(AutoDeleteHistory period)
{
    switch (period) {
    case AutoDeleteHistory::never: return QStringLiteral("Never");
    case AutoDeleteHistory::oneHour: return QStringLiteral("After 1 hour");
    case AutoDeleteHistory::oneDay: return QStringLiteral("After 1 day");
    case AutoDeleteHistory::sevenDays: return QStringLiteral("After 7 days");
    case AutoDeleteHistory::thirtyDays: return QStringLiteral("After 30 days");
    }
    return QStringLiteral("Never");
}

} // namespace pastrelo
