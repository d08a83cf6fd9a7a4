#include "UserDefaults.h"

#include "Paths.h"
#include "SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace pastrelo {
namespace {

// Binary values are stored as {"data": "<Base64>"} so they stay apart from texts.
const QString kDataTag = QStringLiteral("data");

std::unique_ptr<UserDefaults>& standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

QString standardPath()
{
    return Paths::configHome() + QStringLiteral("/Pastrelo/defaults.json");
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    reload();
}

UserDefaults& UserDefaults::standard()
{
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardPath());
    return *instance;
}

void UserDefaults::resetStandard(const QString& filePath)
{
    const QString path = filePath.isEmpty() ? standardPath() : filePath;
    std::unique_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) {
        instance = std::make_unique<UserDefaults>(path);
        return;
    }
    // The same object on another file: services that keep a reference to the standard
    // defaults (the update manager) never hold a dangling one.
    instance->m_filePath = path;
    instance->reload();
}

void UserDefaults::reload()
{
    m_values = {};
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot read %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        SystemLog::log(QStringLiteral("[UserDefaults] Ignoring damaged file %1").arg(m_filePath));
        return;
    }
    m_values = document.object();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue encoded = value.toObject().value(kDataTag);
    if (!encoded.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool UserDefaults::setString(const QString& key, const QString& value) { return setValue(key, value); }
bool UserDefaults::setNumber(const QString& key, double value) { return setValue(key, value); }
bool UserDefaults::setBoolean(const QString& key, bool value) { return setValue(key, value); }

bool UserDefaults::setData(const QString& key, const QByteArray& value)
{
    QJsonObject wrapped;
    wrapped.insert(kDataTag, QString::fromLatin1(value.toBase64()));
    return setValue(key, wrapped);
}

bool UserDefaults::remove(const QString& key)
{
    if (!m_values.contains(key))
        return true;
    m_values.remove(key);
    return write();
}

bool UserDefaults::setValue(const QString& key, const QJsonValue& value)
{
    m_values.insert(key, value);
    return write();
}

bool UserDefaults::write() const
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!Paths::ensurePrivateDir(folder)) {
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot create folder %1").arg(folder));
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot write %1: %2").arg(m_filePath, file.errorString()));
        return false;
    }
    // Restrict the temporary file before any byte is in it; the rename keeps the mode.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot write %1: %2").arg(m_filePath, file.errorString()));
        return false;
    }
    return true;
}

} // namespace pastrelo
