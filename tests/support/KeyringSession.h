#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace pastrelo::test {

// A private D-Bus session with its own gnome-keyring, so a test can lock the keyring and open it
// again without touching any other test's Secret Service. No display is reachable from it:
// nothing can open an unlock prompt.
class KeyringSession {
public:
    static inline const QByteArray password = QByteArrayLiteral("private-test-password");

    KeyringSession();
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    bool busUp() const;
    QString address() const { return m_address; }

    // Starts the keyring daemon, opened with the password or left locked.
    bool startKeyring(bool unlock);
    void stopKeyring();

    // The running daemon's default keyring, locked and opened again over D-Bus, as a desktop's
    // lock screen and unlock prompt do: Secret Service Lock, then gnome-keyring's own
    // UnlockWithMasterPassword (the Secret Service's Unlock needs a prompt).
    bool lock();
    bool unlock();

private:
    bool nameHasOwner() const;
    static void stop(QProcess& process);

    QString m_root;
    QString m_address;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    std::unique_ptr<QProcess> m_keyring;
};

} // namespace pastrelo::test
