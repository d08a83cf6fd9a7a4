// The desktop's colour-scheme preference read from a settings portal of our own on a private
// session bus: the first answer, later changes, and no portal at all.
#include "Core/DesignSystem/DesignSystem.h"
#include "Platform/ColorSchemePortal.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;
using namespace pastrelo::test;
using Preference = ColorSchemePortal::Preference;

namespace {

// The part of org.freedesktop.portal.Settings that the reader uses.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;
    bool wrapTwice = true; // version 1 portals wrap the value in a second variant

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace != ColorSchemePortal::appearanceNamespace || key != ColorSchemePortal::colorSchemeKey) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        const QVariant value = QVariant::fromValue(colorScheme);
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

class ColorSchemePortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                             QStringLiteral("--address=unix:path=") + makeTempDir(QStringLiteral("bus")) + QStringLiteral("/socket")});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine().trimmed());
        service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal")));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("portal-client")));
        ASSERT_TRUE(service->isConnected() && client->isConnected());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    void publish()
    {
        ASSERT_TRUE(service->registerObject(ColorSchemePortal::objectPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(service->registerService(ColorSchemePortal::serviceName));
    }
    void announce(const QString& nameSpace, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(ColorSchemePortal::objectPath, ColorSchemePortal::interfaceName,
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        ASSERT_TRUE(service->send(signal));
    }

    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> service;
    std::unique_ptr<QDBusConnection> client;
    FakeSettingsPortal portal;
};

TEST_F(ColorSchemePortalTest, TheFirstAnswerInEitherWrapping)
{
    struct Case {
        uint value;
        bool wrapTwice;
        Preference expected;
    };
    publish();
    for (const Case& c : {Case{1, true, Preference::dark}, Case{2, false, Preference::light},
                          Case{0, true, Preference::none}, Case{7, false, Preference::none}}) {
        SCOPED_TRACE(c.value);
        portal.colorScheme = c.value;
        portal.wrapTwice = c.wrapTwice;
        ColorSchemePortal reader(*client, ColorSchemePortal::serviceName);
        EXPECT_FALSE(reader.hasSettled()); // it never waits for the bus
        ASSERT_TRUE(waitUntil([&] { return reader.hasSettled(); }));
        EXPECT_EQ(reader.preference(), c.expected);
    }
}

TEST_F(ColorSchemePortalTest, ChangesAreFollowedAndTheDesignSystemSwitchesWithThem)
{
    publish();
    portal.colorScheme = 2;
    ColorSchemePortal reader(*client, ColorSchemePortal::serviceName);
    ASSERT_TRUE(waitUntil([&] { return reader.hasSettled(); }));
    DesignSystem design(&reader, false);
    EXPECT_FALSE(design.isDark());
    QSignalSpy changes(&reader, &ColorSchemePortal::preferenceChanged);

    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1); // another setting
    announce(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), 1);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(reader.preference(), Preference::dark);
    EXPECT_TRUE(design.isDark());

    // A theme chosen in the settings still wins over the desktop.
    design.setPreferredScheme(Appearance::Scheme::light);
    EXPECT_FALSE(design.isDark());
}

TEST_F(ColorSchemePortalTest, WithoutAPortalThePaletteDecides)
{
    ColorSchemePortal reader(*client, ColorSchemePortal::serviceName); // nobody owns the name
    ASSERT_TRUE(waitUntil([&] { return reader.hasSettled(); }));
    EXPECT_EQ(reader.preference(), std::nullopt);

    ColorSchemePortal unconnected(QDBusConnection(QStringLiteral("no-such-connection")), ColorSchemePortal::serviceName);
    EXPECT_TRUE(unconnected.hasSettled());
    EXPECT_EQ(unconnected.preference(), std::nullopt);
    DesignSystem design(&unconnected, false);
    EXPECT_EQ(design.isDark(), QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
}

} // namespace

#include "ColorSchemePortalTests.moc"
