// The desktop's reduced-motion wish, read from a settings portal of our own on the test
// session's bus.
#include "Platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Answers ReadOne (newer portals) or only Read, which wraps the value once more.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> values; // "namespace key" -> value
    bool hasReadOne = true;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!hasReadOne) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no ReadOne"));
            return {};
        }
        return lookUp(nameSpace, key);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        const QDBusVariant value = lookUp(nameSpace, key);
        return QDBusVariant(QVariant::fromValue(value));
    }

private:
    QDBusVariant lookUp(const QString& nameSpace, const QString& key)
    {
        const auto it = values.constFind(nameSpace + QLatin1Char(' ') + key);
        if (it == values.cend()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(*it);
    }
};

class MotionPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's bus";
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value())
            GTEST_SKIP() << "a real portal runs on this bus";
    }
    void TearDown() override
    {
        QDBusConnection::sessionBus().unregisterObject(kPath);
        QDBusConnection::sessionBus().unregisterService(kService);
    }
    void publish()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(kService));
    }
    FakeSettingsPortal portal;
};

TEST_F(MotionPreferenceTest, WithoutAPortalThereIsNoWish)
{
    EXPECT_FALSE(MotionPreference::prefersReducedMotion());
}

TEST_F(MotionPreferenceTest, ThePortalsAnswerDecides)
{
    const QString reduced = QStringLiteral("org.freedesktop.appearance reduced-motion");
    const QString animations = QStringLiteral("org.gnome.desktop.interface enable-animations");
    struct Case {
        const char* name;
        QHash<QString, QVariant> values;
        bool hasReadOne;
        bool expected;
    };
    const Case cases[] = {
        {"reduce", {{reduced, QVariant(1u)}}, true, true},
        {"no preference", {{reduced, QVariant(0u)}, {animations, false}}, true, false},
        {"unknown level", {{reduced, QVariant(7u)}}, true, false},
        {"older portal, Read only", {{reduced, QVariant(1u)}}, false, true},
        {"only the desktop's animation switch", {{animations, false}}, true, true},
        {"animations on", {{animations, true}}, true, false},
        {"nothing known", {}, true, false},
        {"a value of another shape", {{reduced, QStringLiteral("1")}}, true, false},
    };
    publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.values = c.values;
        portal.hasReadOne = c.hasReadOne;
        EXPECT_EQ(MotionPreference::prefersReducedMotion(), c.expected);
    }
}

} // namespace

#include "MotionPreferenceTests.moc"
