#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pastrelo {

class SecretStore;
class UserDefaults;

// The installation identifier: the key material of every stored text. It is kept in the desktop's
// Secret Service; an identifier found in the user defaults is moved there. Without any Secret
// Service it stays in the user defaults (one log line says so).
//
// Rule against silently losing the data key: a new identifier is made only when no identifier can
// exist anywhere, that is when none is in the defaults, the defaults carry no mark that it lives
// in the Secret Service, and the Secret Service either answers with an unlocked keyring that does
// not hold one, or does not exist at all. A locked keyring (which looks empty), a time-out or an
// error, and the Secret Service gone or empty while the mark is set, are failures: no identifier.
//
// A copy beside the defaults file ("<name>.installation-id") keeps the identifier while it lives in
// the defaults, and the mark once it lives in the Secret Service, so that no damage to the defaults
// file can cost it. An identifier is never stored over another one the Secret Service holds.
//
// When the defaults and the copy hold different identifiers, the one that opens the stored history
// is used (the defaults' one when neither or both do), and one that opens none of it is never
// moved to the Secret Service.
//
// The exception to the rule above: a Secret Service that answers, unlocked, without the identifier
// it was given (a new login keyring, the entry removed) will not give it back by waiting. A new
// identifier is kept there for new copies; texts sealed before stay as they are, unread.
class InstallationIdentifier {
public:
    static const QString defaultsKey; // "com.pastrelo.anonymous_instance_id"
    static const QString markerKey;   // Boolean in the defaults: the identifier lives in the Secret Service

    using DefaultsProvider = std::function<UserDefaults&()>;
    InstallationIdentifier(std::shared_ptr<SecretStore> store, DefaultsProvider defaults);

    // The identifier, created and kept on first use; none (with *error set) when it cannot be had.
    std::optional<QString> get(QString* error = nullptr);
    // Where the identifier is looked for, in words for the user. Main thread.
    QString location();

    // A check for any thread: false when get() would now fail for want of the Secret Service
    // (its keyring locked, or no answer). Made on the main thread, from the defaults as they are.
    std::function<bool()> probe();

    // Whether an identifier opens the stored history; none when nothing sealed is stored.
    using HistoryCheck = std::function<std::optional<bool>(const QString& identifier)>;
    void setHistoryCheck(HistoryCheck check) { m_historyCheck = std::move(check); }
    // A new identifier took the place of one the texts stored before were sealed under.
    bool replacedLostIdentifier() const { return m_replacedLost; }

private:
    std::optional<QString> fromDefaults(UserDefaults& defaults, const QString& identifier);
    std::optional<QString> fromStore(UserDefaults& defaults, QString* error);
    bool storeAndVerify(UserDefaults& defaults, const QString& identifier, QString* error);
    void logOnce(const QString& line);
    std::optional<bool> opensHistory(const QString& identifier) const;
    void askToUnlock();

    std::shared_ptr<SecretStore> m_store;
    DefaultsProvider m_defaults;
    HistoryCheck m_historyCheck;
    QString m_lastLogged;
    bool m_unlockAsked = false;
    bool m_replacedLost = false;
};

} // namespace pastrelo
