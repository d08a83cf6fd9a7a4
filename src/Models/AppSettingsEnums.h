#pragma once

#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pastrelo {

// The enumerations of the settings record. Each is stored by its raw value; for the text-valued
// ones the raw value is also what the settings window shows. The `all...` arrays list the cases
// in their display order.

enum class AppTheme { light, dark, system };
inline constexpr std::array<AppTheme, 3> allAppThemes{AppTheme::light, AppTheme::dark, AppTheme::system};
QString rawValue(AppTheme theme);
std::optional<AppTheme> appThemeFromRawValue(const QString& raw);

enum class InterfaceStyle { compact, comfortable, spacious };
inline constexpr std::array<InterfaceStyle, 3> allInterfaceStyles{
    InterfaceStyle::compact, InterfaceStyle::comfortable, InterfaceStyle::spacious};
QString rawValue(InterfaceStyle style);
std::optional<InterfaceStyle> interfaceStyleFromRawValue(const QString& raw);

enum class WindowShape { tall, broad };
inline constexpr std::array<WindowShape, 2> allWindowShapes{WindowShape::tall, WindowShape::broad};
QString rawValue(WindowShape shape);
std::optional<WindowShape> windowShapeFromRawValue(const QString& raw);
QString label(WindowShape shape);
// The panel size for a shape at a scale; the scale is clamped to 0.8 ... 1.35.
QSize dimensions(WindowShape shape, double scale);

enum class FileStorageMode { referenceOnly, copyContents };
inline constexpr std::array<FileStorageMode, 2> allFileStorageModes{FileStorageMode::referenceOnly,
                                                                     FileStorageMode::copyContents};
QString rawValue(FileStorageMode mode);
std::optional<FileStorageMode> fileStorageModeFromRawValue(const QString& raw);

enum class SensitiveContentAction { show, hide, showFirstThree, dontCopy };
inline constexpr std::array<SensitiveContentAction, 4> allSensitiveContentActions{
    SensitiveContentAction::show, SensitiveContentAction::hide, SensitiveContentAction::showFirstThree,
    SensitiveContentAction::dontCopy};
QString rawValue(SensitiveContentAction action);
// Exact raw values only; the stored form's lenient reading lives in the record's decoder.
std::optional<SensitiveContentAction> sensitiveContentActionFromRawValue(const QString& raw);

// Raw value = retention in hours (0: keep forever).
enum class AutoDeleteHistory : std::int64_t { never = 0, oneHour = 1, oneDay = 24, sevenDays = 168, thirtyDays = 720 };
inline constexpr std::array<AutoDeleteHistory, 5> allAutoDeleteHistories{
    AutoDeleteHistory::never, AutoDeleteHistory::oneHour, AutoDeleteHistory::oneDay, AutoDeleteHistory::sevenDays,
    AutoDeleteHistory::thirtyDays};
constexpr std::int64_t rawValue(AutoDeleteHistory period) { return static_cast<std::int64_t>(period); }
std::optional<AutoDeleteHistory> autoDeleteHistoryFromRawValue(std::int64_t hours);
QString label(AutoDeleteHistory period);

} // namespace pastrelo
