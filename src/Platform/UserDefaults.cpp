#include "UserDefaults.h"

#include "AsideFile.h"
#include "JsonSalvage.h"
#include "Paths.h"
#include "SystemLog.h"
#include "UserNotice.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A new file, mode 0600, holding exactly these bytes; 0 or the error number.
int writeCopy(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0)
            done += written;
        else if (errno != EINTR)
            error = errno;
    }
    if ((::fsync(fd) != 0 || ::close(fd) != 0) && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(QFile::encodeName(path).constData());
    return error;
}

// The whole file into *bytes: 0, ENOENT when there is none, or why it cannot be read. Anything
// but a regular file counts as unreadable; O_NONBLOCK so that a FIFO put there cannot hang the start.
int readWhole(const QString& path, QByteArray* bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    char buffer[16 * 1024];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            bytes->append(buffer, got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    return error;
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
    m_mustNotWrite = false;
    m_unreadable = false;
    m_damagedText.clear();
    ++m_readings;
    QByteArray bytes;
    const int readError = readWhole(m_filePath, &bytes);
    if (readError == ENOENT)
        return;
    if (readError != 0) {
        // Written over, the file would lose every setting in it and the identifier of the
        // history's key: it stays as it is, and nothing is saved in this run.
        m_mustNotWrite = true;
        m_unreadable = true;
        const QString reason = QString::fromLocal8Bit(std::strerror(readError));
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot read %1 (%2); it is left as it is, and settings are not "
                                      "saved until it can be read")
                           .arg(m_filePath, reason));
        UserNotice::show(QStringLiteral("Settings not saved"),
                         QStringLiteral("Pastrelo cannot read its settings file %1 (%2). It is left as it is, and "
                                        "changes are not saved until the file can be read again.")
                             .arg(m_filePath, reason));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        recoverDamaged(bytes, QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
        return;
    }
    if (!document.isObject()) {
        recoverDamaged(bytes, QStringLiteral("not a JSON object"));
        return;
    }
    m_values = document.object();
}

// Another tool's crash or a hand edit: what can be read is kept, and so is every byte of the file.
void UserDefaults::recoverDamaged(const QByteArray& bytes, const QString& reason)
{
    m_values = JsonSalvage::objectMembers(bytes);
    m_damagedText = bytes;
    const QString aside = AsideFile::freePath(m_filePath, QDateTime::currentDateTimeUtc());
    const int copyError = writeCopy(aside, bytes);
    if (copyError != 0) {
        m_mustNotWrite = true;
        SystemLog::log(QStringLiteral("[UserDefaults] Cannot read %1 (%2) and cannot keep a copy of it (%3); it is left "
                                      "as it is, and settings are not saved until it is repaired or removed")
                           .arg(m_filePath, reason, QString::fromLocal8Bit(std::strerror(copyError))));
        UserNotice::show(QStringLiteral("Settings not saved"),
                         QStringLiteral("Pastrelo cannot read its settings file %1 (%2). It is left as it is; what "
                                        "could be read of it is used, and changes are not saved until the file is "
                                        "repaired or removed.")
                             .arg(m_filePath, reason));
        return;
    }
    const bool rewritten = write();
    SystemLog::log(QStringLiteral("[UserDefaults] Cannot read %1 (%2); kept a copy as %3 and went on with the %4 "
                                  "entries that could be read%5")
                       .arg(m_filePath, reason, aside)
                       .arg(m_values.size())
                       .arg(rewritten ? QString() : QStringLiteral(", which could not be saved")));
    UserNotice::show(QStringLiteral("Settings file damaged"),
                     QStringLiteral("Pastrelo could not read its settings file (%1). A copy of it is kept as %2, "
                                    "and what could still be read of it was kept.")
                         .arg(reason, aside));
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
    if (m_mustNotWrite)
        return false; // the damaged file is the only copy of what it holds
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
