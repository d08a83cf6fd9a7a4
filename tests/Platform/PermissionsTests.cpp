/*
 * Checks the permission answers on two X servers: the display the tests normally run on, where
 * they are granted, and an Xvfb started without XTEST, where they are refused. The refusal is
 * tested twice, first by handing a bare xcb connection to connectionHasXTest, then by starting
 * this same binary again with DISPLAY pointing at that server. The child runs the probe test, and
 * the parent judges it by its exit code and printed summary. An environment variable carries the
 * expected answer to the child.
 */
#include "Platform/Permissions.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

// An Xvfb without the XTEST extension, and a connection to it.
class XvfbWithoutXTest {
public:
    XvfbWithoutXTest()
    {
        if (m_server.display().isEmpty())
            return;
        m_connection = xcb_connect(m_server.display().toLatin1().constData(), nullptr);
        // xcb_connect does not return null on failure, so the error has to be asked for, and even
        // a failed connection must be disconnected to free it.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~XvfbWithoutXTest()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    XvfbWithoutXTest(const XvfbWithoutXTest&) = delete;
    XvfbWithoutXTest& operator=(const XvfbWithoutXTest&) = delete;

    QString display() const { return m_server.display(); }
    xcb_connection_t* connection() const { return m_connection; }

private:
    // Declared before the connection so that the server is still running when the destructor
    // disconnects.
    test::ExtraXServer m_server{{QStringLiteral("-tst")}};
    xcb_connection_t* m_connection = nullptr;
};

} // namespace

TEST(Permissions, GrantedOnTheTestDisplay)
{
    EXPECT_TRUE(Permissions::isAccessibilityTrusted());
    EXPECT_TRUE(Permissions::hasScreenCaptureAccess());
    EXPECT_TRUE(Permissions::requestAccessibility());
    EXPECT_TRUE(Permissions::requestScreenCaptureAccess());
    EXPECT_FALSE(Permissions::openAccessibilitySettings());
    EXPECT_FALSE(Permissions::openScreenRecordingSettings());
    EXPECT_FALSE(Permissions::openPrivacySettings());
    EXPECT_FALSE(Permissions::connectionHasXTest(nullptr));
}

TEST(Permissions, NotGrantedWithoutXTest)
{
    XvfbWithoutXTest server;
    ASSERT_NE(server.connection(), nullptr) << "Xvfb -tst did not start on " << server.display().toStdString();
    EXPECT_FALSE(Permissions::connectionHasXTest(server.connection()));

    // The whole program's view: this test binary again, as an application on that display.
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    // An inherited platform choice would win over DISPLAY, and the probe insists on running under
    // xcb.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("PASTRELO_EXPECT_TRUSTED"), QStringLiteral("0"));
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PermissionsProbe.*")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QByteArray output = probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitCode(), 0) << output.constData() << probe.readAllStandardError().constData();
    // The exit code is also 0 when the probe is skipped or the filter matches nothing; the count
    // of one passed test shows that it really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Runs only inside the probe process started above.
TEST(PermissionsProbe, AnswersAsExpected)
{
    if (!qEnvironmentVariableIsSet("PASTRELO_EXPECT_TRUSTED"))
        GTEST_SKIP() << "started by Permissions.NotGrantedWithoutXTest";
    const bool expected = qEnvironmentVariable("PASTRELO_EXPECT_TRUSTED") == QLatin1String("1");
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_EQ(Permissions::isAccessibilityTrusted(), expected);
    EXPECT_EQ(Permissions::hasScreenCaptureAccess(), expected);
    EXPECT_EQ(Permissions::requestAccessibility(), expected);
}
