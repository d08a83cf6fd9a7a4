/*
 * Tests global and local input monitors, windows on all workspaces and the accessory policy
 * against a real X server and window manager. Clicks are injected with xdotool, while key presses
 * go straight to a window through QTest. Window states are read back from the server, through
 * xprop or currentStates. Server and window manager act asynchronously, so expected changes are
 * polled for with waitUntil, and fixed waits give unwanted events time to show up.
 */
#include "Platform/ActivationPolicy.h"
#include "Platform/InputMonitor.h"
#include "Platform/WindowStates.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRasterWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using pastrelo::test::runProcess;
using pastrelo::test::waitUntil;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

int xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments);
}

// One property of a window as xprop prints it ("" when absent).
QString xprop(const QWindow& window, const QString& property)
{
    QByteArray out;
    runProcess(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()), property}, &out);
    return QString::fromUtf8(out).trimmed();
}

// Returns false if the window is not exposed within five seconds, so callers assert on it before
// they look at window manager properties.
bool showAndWaitMapped(QWindow& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window, 5000);
}

class InputMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs the X11 test display";
    }
    void TearDown() override
    {
        // Covers tests that leave early at a failed assertion, whose handlers refer to locals that
        // no longer exist. A test that removes its monitor itself also clears the list, so no
        // token is removed twice.
        for (InputMonitor::Token token : tokens)
            monitor.removeMonitor(token);
    }
    InputMonitor monitor;
    std::vector<InputMonitor::Token> tokens;
};

} // namespace

// X numbers the buttons 1 left, 2 middle, 3 right, and 4 and 5 for the wheel. Out of the clicks 1,
// 4, 5, 2, 3, the handler may report the first and the last.
TEST_F(InputMonitorTest, GlobalMonitorSeesLeftAndRightPressesAnywhereButNotTheWheel)
{
    std::vector<InputMonitor::MouseButton> seen;
    const InputMonitor::Token token = monitor.addGlobalMouseDownMonitor([&](InputMonitor::MouseButton b) { seen.push_back(b); });
    ASSERT_NE(token, 0u);
    tokens.push_back(token);

    // Presses on the bare desktop: no window of ours is involved and nothing is grabbed.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // Wheel steps (on the bare desktop openbox turns workspaces with them: one up, one down).
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("4")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("5")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("2")}), 0); // middle button
    // The right click comes last on purpose: once it is seen, the wheel and middle clicks before
    // it have had their turn, and the exact comparison below would show any of them.
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("3")}), 0);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    QTest::qWait(200);
    EXPECT_EQ(seen, (std::vector{InputMonitor::MouseButton::left, InputMonitor::MouseButton::right}));

    // Once removed, nothing more arrives.
    monitor.removeMonitor(token);
    tokens.clear();
    EXPECT_EQ(monitor.globalMonitorCount(), 0u);
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    // Absence cannot be polled for, so the test gives a stray press time to arrive before it
    // checks that the count is still 2.
    QTest::qWait(300);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(InputMonitorTest, AHandlerMayRemoveItsOwnMonitor)
{
    int calls = 0;
    InputMonitor::Token token = 0;
    // The handler captures the token by reference because its value is known only when this call
    // returns; a captured copy would still be 0 and remove nothing.
    token = monitor.addGlobalMouseDownMonitor([&](InputMonitor::MouseButton) {
        ++calls;
        monitor.removeMonitor(token);
    });
    ASSERT_NE(token, 0u);
    // Three clicks are sent, so calls would reach 3 if the removal from inside the handler did not
    // take effect at once.
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")}), 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(monitor.globalMonitorCount(), 0u);
}

TEST_F(InputMonitorTest, LocalKeyMonitorSeesEachKeyOnceAndMayKeepIt)
{
    QLineEdit field;
    field.setGeometry(100, 100, 300, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 5000));
    field.activateWindow();
    field.setFocus();

    QList<int> seen;
    bool keep = false;
    const InputMonitor::Token token = monitor.addLocalKeyDownMonitor([&](const QKeyEvent& event) {
        seen.append(event.key());
        // The return value decides the key's fate: false lets it travel on to the field, true
        // keeps it from the field.
        return keep;
    });
    ASSERT_NE(token, 0u);
    tokens.push_back(token);

    QTest::keyClick(field.windowHandle(), Qt::Key_A);
    EXPECT_EQ(seen, QList<int>{Qt::Key_A}); // the window and the widget both get it; seen once
    EXPECT_EQ(field.text(), QStringLiteral("a"));

    keep = true;
    QTest::keyClick(field.windowHandle(), Qt::Key_B);
    EXPECT_EQ(seen, (QList<int>{Qt::Key_A, Qt::Key_B}));
    EXPECT_EQ(field.text(), QStringLiteral("a")); // kept from the field

    monitor.removeMonitor(token);
    tokens.clear();
    // With the monitor gone the key is neither recorded nor held back, although keep is still
    // true: the text goes from "a" to "ac" and seen stays at 2.
    QTest::keyClick(field.windowHandle(), Qt::Key_C);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(field.text(), QStringLiteral("ac"));
}

TEST(WindowStates, OnAllWorkspacesAcrossHideAndShow)
{
    if (!onX11())
        GTEST_SKIP() << "needs the X11 test display";
    QRasterWindow window;
    window.setGeometry(200, 200, 200, 120);
    // Set before the window is first shown, so the state has to be in place by the time it is
    // mapped.
    WindowStates::setOnAllWorkspaces(&window, true);
    ASSERT_TRUE(showAndWaitMapped(window));
    // 4294967295 is 0xFFFFFFFF, the value that stands for all desktops in the window manager
    // hints.
    const QString allDesktops = QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295");
    EXPECT_TRUE(waitUntil([&] { return xprop(window, QStringLiteral("_NET_WM_DESKTOP")) == allDesktops; }));
    // Withdrawing a window drops its states; they are written again for the next mapping.
    window.hide();
    QTest::qWait(200);
    ASSERT_TRUE(showAndWaitMapped(window));
    EXPECT_TRUE(waitUntil([&] { return xprop(window, QStringLiteral("_NET_WM_DESKTOP")) == allDesktops; }));
    // And back to the current workspace only, while shown.
    QByteArray root;
    runProcess(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")}, &root);
    // Takes the text after the last space: "_NET_CURRENT_DESKTOP(CARDINAL) = 0" gives "0". The
    // number is read rather than assumed, since the session may be on another workspace.
    const QString current = QString::fromUtf8(root).trimmed().section(QLatin1Char(' '), -1);
    WindowStates::setOnAllWorkspaces(&window, false);
    EXPECT_TRUE(waitUntil([&] {
        return xprop(window, QStringLiteral("_NET_WM_DESKTOP")) == QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = ") + current;
    })) << xprop(window, QStringLiteral("_NET_WM_DESKTOP")).toStdString();
}

TEST(ActivationPolicy, AccessoryWindowsSkipTheTaskBarAndPager)
{
    if (!onX11())
        GTEST_SKIP() << "needs the X11 test display";
    ActivationPolicy policy;
    policy.setPolicy(ActivationPolicy::Policy::accessory);
    QRasterWindow window;
    window.setGeometry(300, 300, 200, 120);
    policy.manage(&window);
    ASSERT_TRUE(showAndWaitMapped(window));
    // Asks again on every call, so the polling below sees the states change.
    const auto states = [&] { return WindowStates::currentStates(&window); };
    EXPECT_TRUE(waitUntil([&] {
        return states().contains("_NET_WM_STATE_SKIP_TASKBAR") && states().contains("_NET_WM_STATE_SKIP_PAGER");
    }));

    // While shown, the window manager is asked to change them.
    policy.setPolicy(ActivationPolicy::Policy::regular);
    EXPECT_TRUE(waitUntil([&] {
        return !states().contains("_NET_WM_STATE_SKIP_TASKBAR") && !states().contains("_NET_WM_STATE_SKIP_PAGER");
    }));
    window.hide();
    QTest::qWait(200);
    // Changed while the window is hidden, so the new policy has to show up at the next mapping.
    policy.setPolicy(ActivationPolicy::Policy::accessory);
    ASSERT_TRUE(showAndWaitMapped(window));
    EXPECT_TRUE(waitUntil([&] { return states().contains("_NET_WM_STATE_SKIP_TASKBAR"); }));
}
