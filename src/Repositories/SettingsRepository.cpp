#include "SettingsRepository.h"

#include "Platform/JsonSalvage.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserNotice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace pastrelo {
namespace {

const QString kDataTag = QStringLiteral("data");

// Set when a damaged settings file took the record with it and nothing of its text was left:
// without it the next start would take the empty place for a first start.
QString lostMarkerKey() { return QStringLiteral("Pastrelo.AppSettings.lost"); }

const QJsonObject& newRecordObject()
{
    static const QJsonObject object = *AppSettings().toJsonObject();
    return object;
}

QString fieldLabel(const QString& field)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("launchAtLogin"), QStringLiteral("start at login")},
        {QStringLiteral("enableHistory"), QStringLiteral("save clipboard history")},
        {QStringLiteral("showInMenuBar"), QStringLiteral("show the tray icon")},
        {QStringLiteral("historyLimit"), QStringLiteral("history limit")},
        {QStringLiteral("saveText"), QStringLiteral("save text")},
        {QStringLiteral("saveImages"), QStringLiteral("save images")},
        {QStringLiteral("saveFiles"), QStringLiteral("save files")},
        {QStringLiteral("fileStorageMode"), QStringLiteral("how copied files are kept")},
        {QStringLiteral("deduplicateContent"), QStringLiteral("merge repeated copies")},
        {QStringLiteral("theme"), QStringLiteral("theme")},
        {QStringLiteral("interfaceStyle"), QStringLiteral("row density")},
        {QStringLiteral("windowShape"), QStringLiteral("window shape")},
        {QStringLiteral("windowScale"), QStringLiteral("window size")},
        {QStringLiteral("excludedBundleIdentifiers"), QStringLiteral("excluded applications")},
        {QStringLiteral("sensitiveContentDetection"), QStringLiteral("sensitive content detection")},
        {QStringLiteral("sensitiveContentAction"), QStringLiteral("what to do with sensitive content")},
        {QStringLiteral("requireAuthForSensitiveContent"), QStringLiteral("password for sensitive items")},
        {QStringLiteral("assistiveAutoInsert"), QStringLiteral("paste automatically")},
        {QStringLiteral("autoDeleteHistory"), QStringLiteral("automatic deletion")},
        {QStringLiteral("quickClipboardShortcut"), QStringLiteral("panel shortcut")},
        {QStringLiteral("screenCaptureShortcut"), QStringLiteral("screen capture shortcut")},
        {QStringLiteral("screenCaptureImageOnlyShortcut"), QStringLiteral("image capture shortcut")},
    };
    return labels.value(field, field);
}

bool isBase64Letter(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Base64 text with bad characters in it: each one stands in for a letter of its own, so the rest
// keeps its alignment, and the bytes it encodes are made bytes no JSON text holds, so that the
// member they fall in is lost rather than read with another value.
QByteArray lenientBase64(const QString& text)
{
    QByteArray clean;
    clean.reserve(text.size());
    qsizetype padding = text.size();
    while (padding > 0 && text.at(padding - 1) == QLatin1Char('='))
        --padding;
    std::vector<qsizetype> bad;
    for (qsizetype i = 0; i < padding; ++i) {
        const uint c = text.at(i).unicode();
        if (isBase64Letter(c)) {
            clean.append(static_cast<char>(c));
            continue;
        }
        bad.push_back(clean.size());
        clean.append('A');
        // A backslash put there made an escape of it and the letter after it: the letter is back.
        static const char escaped[][2] = {{'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
        for (const auto& [control, letter] : escaped) {
            if (c == static_cast<uint>(control))
                clean.append(letter);
        }
    }
    QByteArray bytes = QByteArray::fromBase64(clean);
    for (const qsizetype i : bad) {
        for (qsizetype byte = i * 6 / 8; byte <= (i * 6 + 5) / 8 && byte < bytes.size(); ++byte)
            bytes[byte] = '\xff';
    }
    // A stored record is an object: its opening brace is known, whatever became of it.
    if (!bytes.isEmpty() && bytes.front() != '{')
        bytes[0] = '{';
    return bytes;
}

// A record this program wrote has every field: one that lacks some and has names it does not know
// had those names damaged.
bool lacksFieldsForUnknownOnes(const QJsonObject& object)
{
    bool unknown = false;
    for (auto it = object.begin(); it != object.end() && !unknown; ++it)
        unknown = !newRecordObject().contains(it.key());
    if (!unknown)
        return false;
    for (auto it = newRecordObject().begin(); it != newRecordObject().end(); ++it) {
        if (!object.contains(it.key()))
            return true;
    }
    return false;
}

} // namespace

SettingsRepository& SettingsRepository::shared()
{
    static SettingsRepository instance;
    return instance;
}

QString SettingsRepository::key() { return QStringLiteral("Pastrelo.AppSettings"); }

QString SettingsRepository::legacyKey() { return QStringLiteral("Jotwheel.AppSettings"); }

QString SettingsRepository::savedNotification() { return QStringLiteral("Pastrelo.settingsSaved"); }

AppSettings SettingsRepository::load() const
{
    return current().settings;
}

bool SettingsRepository::isLost(const QString& field) const
{
    return current().lost.contains(field);
}

QStringList SettingsRepository::lostFields() const
{
    return current().lost;
}

const SettingsRepository::Reading& SettingsRepository::current() const
{
    // Looked up at each call: tests point the standard defaults at other files.
    const UserDefaults& defaults = UserDefaults::standard();
    QJsonValue value = defaults.value(key());
    if (value.isUndefined())
        value = defaults.value(legacyKey());
    if (!m_hasLast || m_lastValue != value || m_lastReadings != defaults.readings()) {
        m_lastReading = read();
        // Read again: putting a lost record's text back changes what is stored.
        m_lastValue = defaults.value(key()).isUndefined() ? defaults.value(legacyKey()) : defaults.value(key());
        m_lastReadings = defaults.readings();
        m_hasLast = true;
        tell(m_lastReading);
    }
    return m_lastReading;
}

namespace {

struct Salvaged {
    AppSettings settings;
    QStringList lost;
};

Salvaged allLost()
{
    return {AppSettings(), newRecordObject().keys()};
}

// Field by field: a field that reads on its own is kept; one that is missing or does not read
// is at its new-record value, and lost.
Salvaged salvage(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const QJsonObject object = error.error == QJsonParseError::NoError && document.isObject()
        ? document.object()
        : JsonSalvage::objectMembers(json);
    QJsonObject kept;
    QStringList lost;
    for (auto it = newRecordObject().begin(); it != newRecordObject().end(); ++it) {
        const QJsonValue value = object.value(it.key());
        if (!value.isUndefined() && !value.isNull() && AppSettings::fromJsonObject({{it.key(), value}})) {
            kept.insert(it.key(), value);
        } else {
            kept.insert(it.key(), it.value());
            lost.append(it.key());
        }
    }
    return {AppSettings::fromJsonObject(kept).value_or(AppSettings()), lost};
}

Salvaged fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError && document.isObject() && !lacksFieldsForUnknownOnes(document.object())) {
        if (const std::optional<AppSettings> whole = AppSettings::fromJsonObject(document.object()))
            return {*whole, {}};
    }
    return salvage(json);
}

Salvaged fromText(const QString& base64)
{
    const auto strict =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (strict)
        return fromJson(*strict);
    // A backslash put in its text takes the letter after it as an escape: the rest is out of
    // step and lost, which the sweeps' pause covers.
    return salvage(lenientBase64(base64));
}

// The Base64 text of the record in a settings file that could not be parsed, when the salvage of
// the file lost it: the characters up to the quote that closes the data object, any that cannot
// be Base64 marked as such so they read as damage again at the next start.
std::optional<QString> recordTextIn(const QByteArray& file, const QString& recordKey)
{
    const qsizetype keyAt = file.indexOf('"' + recordKey.toUtf8() + '"');
    if (keyAt < 0)
        return std::nullopt;
    const qsizetype tagAt = file.indexOf("\"data\"", keyAt);
    if (tagAt < 0 || tagAt - keyAt > 64)
        return std::nullopt;
    const qsizetype open = file.indexOf('"', file.indexOf(':', tagAt + 6) + 1);
    if (open < 0 || open - tagAt > 16)
        return std::nullopt;
    QString text;
    for (qsizetype i = open + 1; i < file.size(); ++i) {
        const char c = file.at(i);
        if (c == '"') {
            qsizetype next = i + 1;
            while (next < file.size() && QChar::isSpace(static_cast<uchar>(file.at(next))))
                ++next;
            if (next >= file.size() || file.at(next) == '}')
                break;
        }
        text.append(isBase64Letter(static_cast<uchar>(c)) || c == '=' ? QLatin1Char(c) : QLatin1Char('*'));
    }
    return text;
}

} // namespace

SettingsRepository::Reading SettingsRepository::read() const
{
    UserDefaults& defaults = UserDefaults::standard();
    QJsonValue stored = defaults.value(key());
    if (stored.isUndefined() && !defaults.damagedText().isEmpty()
        && defaults.damagedText().contains(key().toUtf8())) {
        // The damage of the file took the record with it: its text goes back in as it was found,
        // so the next start salvages the same fields.
        if (const std::optional<QString> text = recordTextIn(defaults.damagedText(), key())) {
            defaults.setRawValue(key(), QJsonObject{{kDataTag, *text}});
            stored = defaults.value(key());
        } else {
            defaults.setBoolean(lostMarkerKey(), true);
        }
    }
    // A value that is not binary data counts as none.
    if (!stored.isObject())
        stored = QJsonValue(QJsonValue::Undefined);
    if (stored.isUndefined()) {
        if (defaults.isUnreadable() || defaults.boolean(lostMarkerKey()).value_or(false)) {
            const Salvaged lost = allLost();
            return {lost.settings, lost.lost};
        }
        // The legacy key counts only when the current key holds no data at all: damaged current
        // data is salvaged, never silently replaced by an old record.
        stored = defaults.value(legacyKey());
        if (!stored.isObject())
            return {AppSettings(), {}};
    }
    // A data object whose text was damaged out of reach is lost whole.
    const QJsonValue text = stored.toObject().value(kDataTag);
    const Salvaged salvaged = text.isString() ? fromText(text.toString()) : allLost();
    return {salvaged.settings, salvaged.lost};
}

void SettingsRepository::tell(const Reading& reading) const
{
    if (reading.lost.isEmpty() || reading.lost == m_toldLost)
        return;
    m_toldLost = reading.lost;
    const bool sweepsHeld = reading.lost.contains(QStringLiteral("historyLimit"))
        || reading.lost.contains(QStringLiteral("autoDeleteHistory"));
    const QString held = sweepsHeld
        ? QStringLiteral(" Nothing was deleted from your history: the history limit and automatic deletion delete "
                         "nothing until you choose them again in Settings.")
        : QStringLiteral(" Nothing was deleted from your history.");
    QStringList labels;
    for (const QString& field : reading.lost)
        labels.append(fieldLabel(field));
    SystemLog::log(QStringLiteral("[Settings] The stored settings could not be read whole; lost: %1")
                       .arg(reading.lost.join(QStringLiteral(", "))));
    if (reading.lost.size() == newRecordObject().size()) {
        UserNotice::show(QStringLiteral("Settings lost"),
                         QStringLiteral("Pastrelo could not read its stored settings, so all of them are at their "
                                        "defaults for now.")
                             + held);
        return;
    }
    UserNotice::show(QStringLiteral("Some settings lost"),
                     QStringLiteral("Pastrelo could not read part of its stored settings. These are at their defaults "
                                    "for now: %1.")
                             .arg(labels.join(QStringLiteral(", ")))
                         + held);
}

void SettingsRepository::save(const AppSettings& settings)
{
    const std::optional<QByteArray> data = settings.encode();
    if (!data)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    // Posted even when the file write failed: the defaults hold the new record in memory.
    defaults.setData(key(), *data);
    if (defaults.contains(lostMarkerKey()))
        defaults.remove(lostMarkerKey());
    m_toldLost.clear();
    NotificationCenter::defaultCenter().post(savedNotification());
}

} // namespace pastrelo
