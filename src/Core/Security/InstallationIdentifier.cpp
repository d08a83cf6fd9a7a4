#include "InstallationIdentifier.h"

#include "Platform/Paths.h"
#include "Platform/SecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pastrelo {
namespace {

const QString kLogPrefix = QStringLiteral("[EncryptionService] ");

// One entry per defaults file: separate profiles keep separate identifiers, as they did when the
// identifier lived in the defaults themselves.
SecretStore::Attributes attributesFor(const UserDefaults& defaults)
{
    return {{QStringLiteral("key"), InstallationIdentifier::defaultsKey},
            {QStringLiteral("profile"), defaults.filePath()}};
}

const QString kLabel = QStringLiteral("Pastrelo installation identifier");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

const QString kCopyIdentifier = QStringLiteral("identifier");
const QString kCopyInSecretService = QStringLiteral("inSecretService");

// The file beside the defaults that keeps the identifier (or, once it lives in the Secret Service,
// only that mark) out of reach of anything that befalls the defaults file: it is written when
// the identifier is first made or seen and replaced only when the identifier moves to the
// Secret Service.
QString copyPathFor(const UserDefaults& defaults)
{
    const QFileInfo file(defaults.filePath());
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".installation-id");
}

struct Copy {
    enum class State { none, identifier, inSecretService, unreadable } state = State::none;
    QString identifier;
};

Copy readCopy(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? Copy::State::none : Copy::State::unreadable, {}};
    QByteArray bytes;
    char buffer[1024];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0 && bytes.size() < 64 * 1024) {
            bytes.append(buffer, got);
        } else if (got == 0) {
            break;
        } else if (got > 0 || errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QString identifier = object.value(kCopyIdentifier).toString();
    if (!failed && !identifier.isEmpty())
        return {Copy::State::identifier, identifier};
    if (!failed && object.value(kCopyInSecretService).toBool())
        return {Copy::State::inSecretService, {}};
    // Whatever it held, an identifier may be lost with it: it counts as the mark, and stays.
    return {Copy::State::unreadable, {}};
}

bool writeCopy(const QString& path, const QJsonObject& content)
{
    if (!Paths::ensurePrivateDir(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(content).toJson(QJsonDocument::Compact));
    return file.commit();
}

} // namespace

const QString InstallationIdentifier::defaultsKey = QStringLiteral("com.pastrelo.anonymous_instance_id");
const QString InstallationIdentifier::markerKey = QStringLiteral("com.pastrelo.anonymous_instance_id.in_secret_store");

InstallationIdentifier::InstallationIdentifier(std::shared_ptr<SecretStore> store, DefaultsProvider defaults)
    : m_store(std::move(store))
    , m_defaults(std::move(defaults))
{
}

std::optional<QString> InstallationIdentifier::get(QString* error)
{
    UserDefaults& defaults = m_defaults();
    const QString copyPath = copyPathFor(defaults);
    const Copy copy = readCopy(copyPath);
    std::optional<QString> stored = defaults.string(defaultsKey);
    if ((!stored || stored->isEmpty()) && copy.state == Copy::State::identifier) {
        // The defaults lost it (a damaged or reset file): the copy still has it.
        defaults.setString(defaultsKey, copy.identifier);
        logOnce(kLogPrefix + QStringLiteral("The installation identifier is missing from the user defaults; it was "
                                            "taken from %1").arg(copyPath));
        stored = copy.identifier;
    }
    if (stored && !stored->isEmpty() && copy.state == Copy::State::identifier && copy.identifier != *stored
        && !opensHistory(*stored).value_or(true) && opensHistory(copy.identifier).value_or(false)) {
        // One of them was changed (a damaged byte, an edit): the one the history was sealed under
        // is the right one.
        defaults.setString(defaultsKey, copy.identifier);
        logOnce(kLogPrefix + QStringLiteral("The user defaults keep another installation identifier than %1, one that "
                                            "opens none of the stored history; the copy's, which opens it, is used "
                                            "and written back").arg(copyPath));
        stored = copy.identifier;
    }
    if (stored && !stored->isEmpty())
        return fromDefaults(defaults, *stored);
    return fromStore(defaults, error);
}

std::optional<bool> InstallationIdentifier::opensHistory(const QString& identifier) const
{
    return m_historyCheck ? m_historyCheck(identifier) : std::nullopt;
}

// Once per session: a desktop whose keyring stays locked (an automatic login) shows its own
// prompt; the answer is seen at a later look-up.
void InstallationIdentifier::askToUnlock()
{
    if (m_unlockAsked)
        return;
    m_unlockAsked = true;
    const SecretStore::Result asked = m_store->requestUnlock();
    if (asked.state == SecretStore::State::available)
        SystemLog::log(kLogPrefix + QStringLiteral("Asked the Secret Service to unlock the default keyring"));
    else
        SystemLog::log(kLogPrefix + QStringLiteral("Could not ask the Secret Service to unlock the default keyring: %1")
                                        .arg(asked.message));
}

QString InstallationIdentifier::location()
{
    UserDefaults& defaults = m_defaults();
    const QString copyPath = copyPathFor(defaults);
    const std::optional<QString> stored = defaults.string(defaultsKey);
    if ((stored && !stored->isEmpty()) || readCopy(copyPath).state == Copy::State::identifier)
        return QStringLiteral("the settings file %1 and its copy %2").arg(defaults.filePath(), copyPath);
    return QStringLiteral("the desktop's Secret Service keyring, as \"%1\"").arg(kLabel);
}

std::function<bool()> InstallationIdentifier::probe()
{
    UserDefaults& defaults = m_defaults();
    const std::optional<QString> stored = defaults.string(defaultsKey);
    if ((stored && !stored->isEmpty()) || readCopy(copyPathFor(defaults)).state == Copy::State::identifier)
        return [] { return true; };
    return [store = m_store, attributes = attributesFor(defaults)] {
        const SecretStore::State state = store->lookup(attributes).state;
        return state != SecretStore::State::locked && state != SecretStore::State::failed;
    };
}

// An identifier in the defaults is always usable as it is; moving it is best effort, and it never
// takes the place of another identifier the Secret Service holds for these defaults: texts may be
// sealed under that one.
std::optional<QString> InstallationIdentifier::fromDefaults(UserDefaults& defaults, const QString& identifier)
{
    const QString copyPath = copyPathFor(defaults);
    const Copy copy = readCopy(copyPath);
    if (copy.state == Copy::State::none)
        writeCopy(copyPath, {{kCopyIdentifier, identifier}});
    else if (copy.state == Copy::State::identifier && copy.identifier != identifier)
        logOnce(kLogPrefix + QStringLiteral("%1 keeps another installation identifier than the user defaults; both are "
                                            "left as they are, and the one in the user defaults is used").arg(copyPath));

    const SecretStore::Result held = m_store->lookup(attributesFor(defaults));
    if (held.state == SecretStore::State::unavailable) {
        logOnce(kLogPrefix + QStringLiteral("No Secret Service is available; the installation identifier stays in the user defaults"));
        return identifier;
    }
    if (held.state != SecretStore::State::available) {
        logOnce(kLogPrefix + QStringLiteral("Could not move the installation identifier to the Secret Service (%1); it stays in the user defaults").arg(held.message));
        return identifier;
    }
    if (held.value && !held.value->isEmpty() && *held.value != identifier.toUtf8()) {
        logOnce(kLogPrefix + QStringLiteral("The Secret Service holds another installation identifier for these settings; "
                                            "it is left as it is, and the one in the user defaults is used"));
        return identifier;
    }
    QString error;
    const bool heldAlready = held.value && *held.value == identifier.toUtf8();
    if (!heldAlready && !opensHistory(identifier).value_or(true)) {
        logOnce(kLogPrefix + QStringLiteral("The installation identifier in the user defaults opens none of the stored "
                                            "history; it is not moved to the Secret Service"));
        return identifier;
    }
    if (!heldAlready && !storeAndVerify(defaults, identifier, &error)) {
        if (error.isEmpty())
            logOnce(kLogPrefix + QStringLiteral("No Secret Service is available; the installation identifier stays in the user defaults"));
        else
            logOnce(kLogPrefix + QStringLiteral("Could not move the installation identifier to the Secret Service (%1); it stays in the user defaults").arg(error));
        return identifier;
    }
    // The copy and the mark are written before the identifier leaves the defaults, so a failed
    // write leaves it where it was; a copy that holds another identifier keeps it.
    const Copy now = readCopy(copyPath);
    const bool copyMarked = now.state == Copy::State::inSecretService
        || ((now.state == Copy::State::none || (now.state == Copy::State::identifier && now.identifier == identifier))
            && writeCopy(copyPath, {{kCopyInSecretService, true}}));
    if (copyMarked && defaults.setBoolean(markerKey, true) && defaults.remove(defaultsKey))
        SystemLog::log(kLogPrefix + QStringLiteral("Moved the installation identifier to the Secret Service"));
    return identifier;
}

std::optional<QString> InstallationIdentifier::fromStore(UserDefaults& defaults, QString* error)
{
    const QString copyPath = copyPathFor(defaults);
    const Copy copy = readCopy(copyPath);
    // The defaults' mark may be lost with a damaged file; the copy's is not.
    const bool marked = defaults.boolean(markerKey).value_or(false) || copy.state == Copy::State::inSecretService
        || copy.state == Copy::State::unreadable;
    const SecretStore::Result found = m_store->lookup(attributesFor(defaults));
    switch (found.state) {
    case SecretStore::State::available:
        if (found.value && !found.value->isEmpty()) {
            if (!defaults.boolean(markerKey).value_or(false))
                defaults.setBoolean(markerKey, true);
            if (copy.state == Copy::State::none)
                writeCopy(copyPath, {{kCopyInSecretService, true}});
            return QString::fromUtf8(*found.value);
        }
        break;
    case SecretStore::State::unavailable:
        if (marked && copy.state == Copy::State::unreadable && !defaults.boolean(markerKey).value_or(false)) {
            // Nothing says it ever moved to a Secret Service: it was in the copy that cannot be read.
            setError(error, QStringLiteral("the installation identifier is missing from the settings file, and its "
                                           "copy %1 cannot be read").arg(copyPath));
            logOnce(kLogPrefix + QStringLiteral("The installation identifier is missing from the user defaults, and %1 "
                                                "cannot be read; a new one is not made").arg(copyPath));
            return std::nullopt;
        }
        if (marked) {
            setError(error, QStringLiteral("the Secret Service that holds the installation identifier is not available"));
            logOnce(kLogPrefix + QStringLiteral("The Secret Service that holds the installation identifier is not available (%1)").arg(found.message));
            return std::nullopt;
        }
        {
            const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const bool copied = writeCopy(copyPath, {{kCopyIdentifier, identifier}});
            if (!defaults.setString(defaultsKey, identifier) && !copied) {
                // Kept only in memory it would be lost at exit with every text encrypted under it.
                defaults.remove(defaultsKey);
                setError(error, QStringLiteral("the installation identifier could not be saved"));
                return std::nullopt;
            }
            logOnce(kLogPrefix + QStringLiteral("No Secret Service is available; the installation identifier is kept in the user defaults"));
            return identifier;
        }
    case SecretStore::State::locked:
        askToUnlock();
        [[fallthrough]];
    case SecretStore::State::failed:
        setError(error, found.message);
        logOnce(kLogPrefix + QStringLiteral("Cannot read the installation identifier from the Secret Service: %1").arg(found.message));
        return std::nullopt;
    }

    // Unlocked keyring without an identifier: a first start, or one that lost it (marked, or with
    // sealed texts stored). Waiting would not bring it back and would lose every new copy.
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const bool replacesLost = marked || !opensHistory(identifier).value_or(true);
    QString storeError;
    if (!storeAndVerify(defaults, identifier, &storeError)) {
        setError(error, storeError);
        logOnce(kLogPrefix + QStringLiteral("Cannot keep a new installation identifier in the Secret Service: %1").arg(storeError));
        return std::nullopt;
    }
    if (replacesLost) {
        m_replacedLost = true;
        SystemLog::log(kLogPrefix + QStringLiteral("The installation identifier is missing from the Secret Service; a "
                                                   "new one is kept there for new copies, and texts stored before stay "
                                                   "in the database as they are"));
    }
    const bool copyMarked = writeCopy(copyPath, {{kCopyInSecretService, true}});
    if (!defaults.setBoolean(markerKey, true) && !copyMarked) {
        // Without the mark a later locked keyring could not be told from an empty one.
        m_store->clear(attributesFor(defaults));
        setError(error, QStringLiteral("the user defaults could not be written"));
        return std::nullopt;
    }
    return identifier;
}

// True when the store now holds exactly this identifier. An empty *error with false means there
// is no Secret Service at all.
bool InstallationIdentifier::storeAndVerify(UserDefaults& defaults, const QString& identifier, QString* error)
{
    const SecretStore::Attributes attributes = attributesFor(defaults);
    const SecretStore::Result stored = m_store->store(kLabel, attributes, identifier.toUtf8());
    if (stored.state == SecretStore::State::unavailable) {
        setError(error, QString());
        return false;
    }
    if (stored.state != SecretStore::State::available) {
        setError(error, stored.message.isEmpty() ? QStringLiteral("store failed") : stored.message);
        return false;
    }
    const SecretStore::Result check = m_store->lookup(attributes);
    if (check.state != SecretStore::State::available || check.value != identifier.toUtf8()) {
        setError(error, QStringLiteral("the stored identifier does not read back"));
        return false;
    }
    return true;
}

void InstallationIdentifier::logOnce(const QString& line)
{
    if (line == m_lastLogged)
        return;
    m_lastLogged = line;
    SystemLog::log(line);
}

} // namespace pastrelo
