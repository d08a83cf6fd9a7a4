#include "InstallationIdentifier.h"

#include "Platform/SecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QUuid>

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
    const std::optional<QString> stored = defaults.string(defaultsKey);
    if (stored && !stored->isEmpty())
        return fromDefaults(defaults, *stored);
    return fromStore(defaults, error);
}

std::function<bool()> InstallationIdentifier::probe()
{
    UserDefaults& defaults = m_defaults();
    const std::optional<QString> stored = defaults.string(defaultsKey);
    if (stored && !stored->isEmpty())
        return [] { return true; };
    return [store = m_store, attributes = attributesFor(defaults)] {
        const SecretStore::State state = store->lookup(attributes).state;
        return state != SecretStore::State::locked && state != SecretStore::State::failed;
    };
}

// An identifier in the defaults is always usable as it is; moving it is best effort.
std::optional<QString> InstallationIdentifier::fromDefaults(UserDefaults& defaults, const QString& identifier)
{
    QString error;
    if (storeAndVerify(defaults, identifier, &error)) {
        // The mark is written before the identifier leaves the defaults, so a failed write
        // leaves the identifier where it was.
        if (defaults.setBoolean(markerKey, true) && defaults.remove(defaultsKey))
            SystemLog::log(kLogPrefix + QStringLiteral("Moved the installation identifier to the Secret Service"));
        return identifier;
    }
    if (error.isEmpty())
        logOnce(kLogPrefix + QStringLiteral("No Secret Service is available; the installation identifier stays in the user defaults"));
    else
        logOnce(kLogPrefix + QStringLiteral("Could not move the installation identifier to the Secret Service (%1); it stays in the user defaults").arg(error));
    return identifier;
}

std::optional<QString> InstallationIdentifier::fromStore(UserDefaults& defaults, QString* error)
{
    const bool marked = defaults.boolean(markerKey).value_or(false);
    const SecretStore::Result found = m_store->lookup(attributesFor(defaults));
    switch (found.state) {
    case SecretStore::State::available:
        if (found.value && !found.value->isEmpty()) {
            if (!marked)
                defaults.setBoolean(markerKey, true);
            return QString::fromUtf8(*found.value);
        }
        if (marked) {
            setError(error, QStringLiteral("the installation identifier is missing from the Secret Service"));
            logOnce(kLogPrefix + QStringLiteral("The installation identifier is missing from the Secret Service; a new one is not made, so texts stored before stay readable once it is restored"));
            return std::nullopt;
        }
        break;
    case SecretStore::State::unavailable:
        if (marked) {
            setError(error, QStringLiteral("the Secret Service that holds the installation identifier is not available"));
            logOnce(kLogPrefix + QStringLiteral("The Secret Service that holds the installation identifier is not available (%1)").arg(found.message));
            return std::nullopt;
        }
        {
            const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            if (!defaults.setString(defaultsKey, identifier)) {
                // Kept only in memory it would be lost at exit with every text encrypted under it.
                defaults.remove(defaultsKey);
                setError(error, QStringLiteral("the installation identifier could not be saved"));
                return std::nullopt;
            }
            logOnce(kLogPrefix + QStringLiteral("No Secret Service is available; the installation identifier is kept in the user defaults"));
            return identifier;
        }
    case SecretStore::State::locked:
    case SecretStore::State::failed:
        setError(error, found.message);
        logOnce(kLogPrefix + QStringLiteral("Cannot read the installation identifier from the Secret Service: %1").arg(found.message));
        return std::nullopt;
    }

    // Unlocked keyring without an identifier, and none was ever moved there: a first start.
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString storeError;
    if (!storeAndVerify(defaults, identifier, &storeError)) {
        setError(error, storeError);
        logOnce(kLogPrefix + QStringLiteral("Cannot keep a new installation identifier in the Secret Service: %1").arg(storeError));
        return std::nullopt;
    }
    if (!defaults.setBoolean(markerKey, true)) {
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
