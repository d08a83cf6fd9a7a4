#include "AppSettings.h"

#include "Platform/KeyCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace pastrelo {
namespace {

// Each reader answers the field's value, its fallback when the key is absent or null, or none
// when the stored value cannot be read as the field's type (the whole record then fails).

bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// A JSON number that is a whole number within [minimum, maximum].
std::optional<std::int64_t> wholeNumber(const QJsonValue& value, std::int64_t minimum, std::int64_t maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger answers its default only when the number is not a representable whole number.
    const qint64 whole = value.toInteger(0);
    if (whole == 0 && value.toDouble() != 0.0)
        return std::nullopt;
    if (whole < minimum || whole > maximum)
        return std::nullopt;
    return whole;
}

std::optional<bool> readBool(const QJsonObject& object, QLatin1String key, bool fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<std::int64_t> readInt64(const QJsonObject& object, QLatin1String key, std::int64_t fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    return wholeNumber(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::optional<double> readDouble(const QJsonObject& object, QLatin1String key, double fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QStringList> readStringList(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        result.append(element.toString());
    }
    return result;
}

template <typename Enum>
std::optional<Enum> readTextCase(const QJsonObject& object, QLatin1String key, Enum fallback,
                                 std::optional<Enum> (*fromRaw)(const QString&))
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isString())
        return std::nullopt;
    return fromRaw(value.toString());
}

// Only "Broad" is broad; anything else, of any type, is tall.
WindowShape readWindowShape(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isString() && value.toString() == rawValue(WindowShape::broad))
        return WindowShape::broad;
    return WindowShape::tall;
}

// Earlier versions stored other actions ("Don't save it", "Save temporarily", "Ask me"); every
// text that is not one of the three showing actions keeps sensitive copies out.
std::optional<SensitiveContentAction> readSensitiveContentAction(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return SensitiveContentAction::hide;
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    for (SensitiveContentAction action :
         {SensitiveContentAction::show, SensitiveContentAction::hide, SensitiveContentAction::showFirstThree}) {
        if (text == rawValue(action))
            return action;
    }
    return SensitiveContentAction::dontCopy;
}

std::optional<AutoDeleteHistory> readAutoDeleteHistory(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return AutoDeleteHistory::sevenDays;
    const auto hours =
        wholeNumber(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    if (!hours)
        return std::nullopt;
    return autoDeleteHistoryFromRawValue(*hours);
}

std::optional<AppShortcut> readShortcut(const QJsonObject& object, QLatin1String key, const AppShortcut& fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isObject())
        return std::nullopt;
    // Inside a shortcut every key is required.
    const QJsonObject shortcut = value.toObject();
    const auto keyCode = wholeNumber(shortcut.value(QLatin1String("keyCode")), 0,
                                     std::numeric_limits<std::uint32_t>::max());
    const auto modifiers = wholeNumber(shortcut.value(QLatin1String("modifiers")), 0,
                                       std::numeric_limits<std::uint32_t>::max());
    const QJsonValue displayString = shortcut.value(QLatin1String("displayString"));
    if (!keyCode || !modifiers || !displayString.isString())
        return std::nullopt;
    return AppShortcut{static_cast<std::uint32_t>(*keyCode), static_cast<std::uint32_t>(*modifiers),
                       displayString.toString()};
}

QJsonObject shortcutObject(const AppShortcut& shortcut)
{
    QJsonObject object;
    object.insert(QLatin1String("keyCode"), static_cast<qint64>(shortcut.keyCode));
    object.insert(QLatin1String("modifiers"), static_cast<qint64>(shortcut.modifiers));
    object.insert(QLatin1String("displayString"), shortcut.displayString);
    return object;
}

} // namespace

QString AppShortcut::text() const
{
    return KeyCodes::shortcutText(keyCode, modifiers, displayString);
}

QStringList AppShortcut::keyNames() const
{
    return KeyCodes::shortcutKeyNames(keyCode, modifiers, displayString);
}

std::optional<QJsonObject> AppSettings::toJsonObject() const
{
    // JSON has no spelling for these; writing null would silently turn into the default scale.
    if (!std::isfinite(windowScale))
        return std::nullopt;

    QJsonObject object;
    object.insert(QLatin1String("launchAtLogin"), launchAtLogin);
    object.insert(QLatin1String("enableHistory"), enableHistory);
    object.insert(QLatin1String("showInMenuBar"), showInMenuBar);
    object.insert(QLatin1String("historyLimit"), static_cast<qint64>(historyLimit));
    object.insert(QLatin1String("saveText"), saveText);
    object.insert(QLatin1String("saveImages"), saveImages);
    object.insert(QLatin1String("saveFiles"), saveFiles);
    object.insert(QLatin1String("fileStorageMode"), rawValue(fileStorageMode));
    object.insert(QLatin1String("deduplicateContent"), deduplicateContent);
    object.insert(QLatin1String("theme"), rawValue(theme));
    object.insert(QLatin1String("interfaceStyle"), rawValue(interfaceStyle));
    object.insert(QLatin1String("windowShape"), rawValue(windowShape));
    object.insert(QLatin1String("windowScale"), windowScale);
    object.insert(QLatin1String("excludedBundleIdentifiers"), QJsonArray::fromStringList(excludedBundleIdentifiers));
    object.insert(QLatin1String("sensitiveContentDetection"), sensitiveContentDetection);
    object.insert(QLatin1String("sensitiveContentAction"), rawValue(sensitiveContentAction));
    object.insert(QLatin1String("requireAuthForSensitiveContent"), requireAuthForSensitiveContent);
    object.insert(QLatin1String("assistiveAutoInsert"), assistiveAutoInsert);
    object.insert(QLatin1String("autoDeleteHistory"), static_cast<qint64>(rawValue(autoDeleteHistory)));
    object.insert(QLatin1String("quickClipboardShortcut"), shortcutObject(quickClipboardShortcut));
    object.insert(QLatin1String("screenCaptureShortcut"), shortcutObject(screenCaptureShortcut));
    object.insert(QLatin1String("screenCaptureImageOnlyShortcut"), shortcutObject(screenCaptureImageOnlyShortcut));
    return object;
}

std::optional<QByteArray> AppSettings::encode() const
{
    const auto object = toJsonObject();
    if (!object)
        return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

std::optional<AppSettings> AppSettings::fromJsonObject(const QJsonObject& o)
{
    const AppSettings defaults;
    AppSettings s;
    bool ok = true;
    const auto take = [&ok](auto read, auto& field) {
        if (read)
            field = *read;
        else
            ok = false;
    };

    take(readBool(o, QLatin1String("launchAtLogin"), defaults.launchAtLogin), s.launchAtLogin);
    take(readBool(o, QLatin1String("enableHistory"), defaults.enableHistory), s.enableHistory);
    take(readBool(o, QLatin1String("showInMenuBar"), defaults.showInMenuBar), s.showInMenuBar);
    take(readInt64(o, QLatin1String("historyLimit"), defaults.historyLimit), s.historyLimit);
    take(readBool(o, QLatin1String("saveText"), defaults.saveText), s.saveText);
    take(readBool(o, QLatin1String("saveImages"), defaults.saveImages), s.saveImages);
    take(readBool(o, QLatin1String("saveFiles"), defaults.saveFiles), s.saveFiles);
    take(readTextCase(o, QLatin1String("fileStorageMode"), defaults.fileStorageMode, &fileStorageModeFromRawValue),
         s.fileStorageMode);
    take(readBool(o, QLatin1String("deduplicateContent"), defaults.deduplicateContent), s.deduplicateContent);
    take(readTextCase(o, QLatin1String("theme"), defaults.theme, &appThemeFromRawValue), s.theme);
    take(readTextCase(o, QLatin1String("interfaceStyle"), defaults.interfaceStyle, &interfaceStyleFromRawValue),
         s.interfaceStyle);
    s.windowShape = readWindowShape(o, QLatin1String("windowShape"));
    take(readDouble(o, QLatin1String("windowScale"), defaults.windowScale), s.windowScale);
    take(readStringList(o, QLatin1String("excludedBundleIdentifiers")), s.excludedBundleIdentifiers);
    take(readBool(o, QLatin1String("sensitiveContentDetection"), defaults.sensitiveContentDetection),
         s.sensitiveContentDetection);
    take(readSensitiveContentAction(o, QLatin1String("sensitiveContentAction")), s.sensitiveContentAction);
    take(readBool(o, QLatin1String("requireAuthForSensitiveContent"), defaults.requireAuthForSensitiveContent),
         s.requireAuthForSensitiveContent);
    // The one fallback that differs from a new record: a stored record without the key was
    // written before the setting existed, and reads as off.
    take(readBool(o, QLatin1String("assistiveAutoInsert"), false), s.assistiveAutoInsert);
    take(readAutoDeleteHistory(o, QLatin1String("autoDeleteHistory")), s.autoDeleteHistory);
    take(readShortcut(o, QLatin1String("quickClipboardShortcut"), defaults.quickClipboardShortcut),
         s.quickClipboardShortcut);
    take(readShortcut(o, QLatin1String("screenCaptureShortcut"), defaults.screenCaptureShortcut),
         s.screenCaptureShortcut);
    take(readShortcut(o, QLatin1String("screenCaptureImageOnlyShortcut"), defaults.screenCaptureImageOnlyShortcut),
         s.screenCaptureImageOnlyShortcut);

    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<AppSettings> AppSettings::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJsonObject(document.object());
}

} // namespace pastrelo
