// A private D-Bus session with its own gnome-keyring, so the keyring can be locked and opened again
// without touching any other test's Secret Service. No display is reachable from it: nothing can
// open an unlock prompt.
#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Platform/LibSecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;
using State = SecretStore::State;

namespace {

const QString kIdKey = QStringLiteral("com.pastrelo.anonymous_instance_id");

class PrivateSession {
public:
    PrivateSession()
        : m_root(pastrelo::test::makeTempDir(QStringLiteral("keyring-session")))
    {
        QDir().mkpath(m_root + QStringLiteral("/home/.local/share"));
        QDir().mkpath(m_root + QStringLiteral("/run"));
        QFile::setPermissions(m_root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_address = QStringLiteral("unix:path=") + m_root + QStringLiteral("/run/bus");

        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"})
            m_environment.remove(QString::fromLatin1(name));
        m_environment.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/home/.local/share"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/run"));

        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--nopidfile"), QStringLiteral("--address=") + m_address});
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    }
    ~PrivateSession()
    {
        stopKeyring();
        stop(m_bus);
    }

    bool busUp() const
    {
        return pastrelo::test::waitUntil([&] { return QFile::exists(m_root + QStringLiteral("/run/bus")); });
    }
    QString address() const { return m_address; }

    // Starts the keyring daemon, opened with the password or left locked.
    bool startKeyring(bool unlock)
    {
        stopKeyring();
        m_keyring = std::make_unique<QProcess>();
        m_keyring->setProcessEnvironment(m_environment);
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (unlock)
            arguments << QStringLiteral("--unlock");
        m_keyring->start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!m_keyring->waitForStarted(5000))
            return false;
        if (unlock)
            m_keyring->write("private-test-password");
        m_keyring->closeWriteChannel();
        return pastrelo::test::waitUntil([&] { return nameHasOwner(); }, std::chrono::seconds(10));
    }
    void stopKeyring()
    {
        if (!m_keyring)
            return;
        stop(*m_keyring);
        m_keyring.reset();
        pastrelo::test::waitUntil([&] { return !nameHasOwner(); }, std::chrono::seconds(5));
    }

private:
    bool nameHasOwner() const
    {
        QByteArray out;
        pastrelo::test::runProcess(QStringLiteral("dbus-send"),
                                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                    QStringLiteral("string:org.freedesktop.secrets")},
                                   &out);
        return out.contains("boolean true");
    }
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    QString m_root;
    QString m_address;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    std::unique_ptr<QProcess> m_keyring;
};

TEST(LockedKeyring, LooksEmptyButNeverLeadsToANewIdentifier)
{
    PrivateSession session;
    ASSERT_TRUE(session.busUp());
    // This process talks only to the private bus (before any connection is made).
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());

    ASSERT_TRUE(session.startKeyring(true));
    const QString path = pastrelo::test::makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json");
    UserDefaults defaults(path);
    const QString sealed = EncryptionService(SecretStore::system(), &defaults).encrypt(QStringLiteral("earlier")).value_or(QString());
    ASSERT_FALSE(sealed.isEmpty());
    LibSecretStore store(QStringLiteral("com.pastrelo.Secret"));
    const SecretStore::Attributes attributes{{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), path}};
    const QByteArray identifier = store.lookup(attributes).value.value_or(QByteArray());
    ASSERT_EQ(identifier.size(), 36);

    // Same keyring file, daemon started without the password: the keyring is locked.
    ASSERT_TRUE(session.startKeyring(false));
    QElapsedTimer timer;
    timer.start();
    const SecretStore::Result locked = store.lookup(attributes);
    EXPECT_EQ(locked.state, State::locked) << locked.message.toStdString();
    EXPECT_FALSE(locked.value);
    EXPECT_EQ(store.store(QStringLiteral("x"), attributes, "replacement").state, State::locked);
    EXPECT_LT(timer.elapsed(), 3000);

    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "defaults carry the mark" : "defaults were reset");
        UserDefaults current(path);
        if (!marked)
            current.remove(InstallationIdentifier::markerKey);
        ScopedLogCapture capture;
        EncryptionService service(SecretStore::system(), &current);
        EXPECT_FALSE(service.encrypt(QStringLiteral("new")));
        EXPECT_FALSE(service.decrypt(sealed));
        EXPECT_FALSE(current.contains(kIdKey));
        EXPECT_EQ(capture.logged().filter(QStringLiteral("locked")).size(), 1);
    }

    // Opened again, the keyring still holds the old identifier, and the old text reads.
    ASSERT_TRUE(session.startKeyring(true));
    EXPECT_EQ(store.lookup(attributes).value, identifier);
    UserDefaults reopened(path);
    EXPECT_EQ(EncryptionService(SecretStore::system(), &reopened).decrypt(sealed), QStringLiteral("earlier"));
    store.clear(attributes);
}

} // namespace
