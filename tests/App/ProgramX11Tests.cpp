// The real program on the test display (Xvfb, openbox, trayer), driven with xdotool and
// watched through its test requests, the X server and the screen's pixels.

#include "ProgramHarness.h"

#include "Models/AppSettings.h"
#include "Platform/LoginItems.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

quint64 activeWindow()
{
    const QString out = commandOutput(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    return out.section(QLatin1Char(' '), -1).trimmed().toULongLong(nullptr, 16);
}

// Another application's window for the pointer to click in and for the panel to remember.
class OtherApplication {
public:
    OtherApplication()
    {
        label.setText(QStringLiteral("Another application"));
        label.setAlignment(Qt::AlignCenter);
        label.setGeometry(900, 500, 500, 300);
        label.setWindowTitle(QStringLiteral("Other"));
        label.show();
        exposed = QTest::qWaitForWindowExposed(&label, 5000);
    }
    quint64 window() const { return label.winId(); }
    bool activate() const
    {
        xdotool({QStringLiteral("windowactivate"), QString::number(window())});
        return waitUntil([this] { return activeWindow() == window(); });
    }
    QPoint inside() const { return label.geometry().center(); }
    bool exposed = false;

private:
    QLabel label;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs the X11 test display";
    }
    void completeOnboardingBeforehand()
    {
        UserDefaults defaults(program.configHome() + QStringLiteral("/Pastrelo/defaults.json"));
        ASSERT_TRUE(defaults.setBoolean(QStringLiteral("hasCompletedOnboarding"), true));
    }
    ProgramHarness program;
};

} // namespace

TEST_F(ProgramTest, PanelTrayMenuSecondLaunchAndTermination)
{
    completeOnboardingBeforehand();
    OtherApplication other;
    ASSERT_TRUE(other.exposed);
    ASSERT_TRUE(other.activate());
    const QPoint pointer{200, 300};
    moveMouse(pointer);

    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible)) << program.standardError().toStdString();
    QJsonObject state = program.state();
    EXPECT_EQ(state.value(QStringLiteral("activationPolicy")).toString(), QStringLiteral("accessory"));
    EXPECT_TRUE(state.value(QStringLiteral("clipboardMonitorRunning")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("hotkeysRegistered")).toInt(), 3);

    // Beside the pointer: its top-left corner 12 right of and below it, as the server has it.
    QJsonObject panel = panelOf(state);
    const QRect expected(pointer + QPoint(12, 12), QSize(420, 560));
    EXPECT_EQ(rectOf(panel.value(QStringLiteral("frame"))), expected);
    const auto panelWindow = static_cast<quint64>(panel.value(QStringLiteral("winId")).toDouble());
    EXPECT_EQ(xwininfoGeometry(panelWindow), expected);
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) { return panelOf(s).value(QStringLiteral("active")).toBool(); }));
    EXPECT_EQ(activeWindow(), panelWindow);
    // On every workspace, out of the task bar.
    EXPECT_EQ(commandOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(panelWindow), QStringLiteral("_NET_WM_DESKTOP")}).trimmed(),
              QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
    const QJsonArray netStates = panel.value(QStringLiteral("netWmState")).toArray();
    EXPECT_TRUE(netStates.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(netStates.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    // The application in front before the panel opened is the paste target, not this program.
    const QJsonObject previous = state.value(QStringLiteral("previousApp")).toObject();
    EXPECT_EQ(qint64(previous.value(QStringLiteral("pid")).toDouble()), QCoreApplication::applicationPid());
    EXPECT_EQ(quint64(previous.value(QStringLiteral("window")).toDouble()), other.window());

    // The root view is drawn: the placeholder's light card fills the panel's middle.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(expected, QStringLiteral("panel.png")).isEmpty());
    const QImage card = QGuiApplication::primaryScreen()->grabWindow(0, expected.x() + 30, expected.y() + 60, 8, 8).toImage();
    EXPECT_GT(qGray(card.pixel(4, 4)), 230);

    // Dragging its background moves it.
    const QPoint grip = expected.topLeft() + QPoint(30, 60);
    xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 5; ++step) {
        QTest::qWait(30);
        moveMouse(grip + QPoint(20 * step, 10 * step));
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return rectOf(panelOf(s).value(QStringLiteral("frame"))).topLeft() == expected.topLeft() + QPoint(100, 50);
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    EXPECT_TRUE(panelVisible(program.state()));

    // A click in another application's window puts the panel away.
    clickAt(other.inside());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    EXPECT_FALSE(program.state().value(QStringLiteral("clickOutsideMonitor")).toBool());

    // The global hot key (Ctrl+Alt+V by default) toggles it.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState(panelVisible))
        << QJsonDocument(program.state()).toJson().toStdString() << program.standardError().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }))
        << QJsonDocument(program.state()).toJson().toStdString() << program.standardError().toStdString();

    // The capture shortcut (Ctrl+Alt+C) puts the panel away and starts a selection.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState(panelVisible));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) {
        return !panelVisible(s) && s.value(QStringLiteral("screenCapture")).toString() == QStringLiteral("selecting");
    })) << QJsonDocument(program.state()).toJson().toStdString();
    // The overlay comes once the screens have been read.
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return s.value(QStringLiteral("screenCaptureOverlays")).toInt() == 1; }));
    QTest::qWait(300);
    // Framing a region copies it; the capture pipeline then records the copy like any other.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("600"), QStringLiteral("mousedown"),
             QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("700"),
             QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("760"), QStringLiteral("mouseup"),
             QStringLiteral("1")});
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) {
        return s.value(QStringLiteral("screenCapture")).toString() == QStringLiteral("idle")
            && s.value(QStringLiteral("storeCount")).toInt() == 1;
    }, std::chrono::seconds(15))) << QJsonDocument(program.state()).toJson().toStdString();

    // Switching to another application without a click puts it away as well.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return panelOf(s).value(QStringLiteral("active")).toBool(); }));
    xdotool({QStringLiteral("windowactivate"), QString::number(other.window())});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));

    // The tray icon is embedded in the tray (a bare icon would be 0 x 0) and opens its menu.
    const QJsonObject item = program.state().value(QStringLiteral("statusItem")).toObject();
    EXPECT_TRUE(item.value(QStringLiteral("trayAvailable")).toBool());
    EXPECT_TRUE(item.value(QStringLiteral("usesOwnIcon")).toBool());
    const QRect icon = rectOf(item.value(QStringLiteral("geometry")));
    ASSERT_EQ(icon.size(), QSize(22, 22));
    clickAt(icon.center());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return s.value(QStringLiteral("statusItem")).toObject().value(QStringLiteral("menuVisible")).toBool();
    }));
    const QJsonObject menuState = program.state().value(QStringLiteral("statusItem")).toObject();
    const QJsonArray entries = menuState.value(QStringLiteral("menu")).toArray();
    const QJsonArray expectedEntries{
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Open Pastrelo")}, {QStringLiteral("shortcut"), QString()}},
        QJsonObject{{QStringLiteral("separator"), true}},
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Settings...")}, {QStringLiteral("shortcut"), QStringLiteral("Ctrl+,")}},
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Check for Updates...")}, {QStringLiteral("shortcut"), QStringLiteral("Ctrl+U")}},
        QJsonObject{{QStringLiteral("separator"), true}},
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Quit Pastrelo")}, {QStringLiteral("shortcut"), QStringLiteral("Ctrl+Q")}},
    };
    EXPECT_EQ(entries, expectedEntries);
    const QRect menu = rectOf(menuState.value(QStringLiteral("menuGeometry")));
    ASSERT_FALSE(menu.isEmpty());
    QTest::qWait(200);
    EXPECT_FALSE(saveScreenArtifact(menu.united(icon).adjusted(-8, -4, 8, 8), QStringLiteral("tray-menu.png")).isEmpty());

    // Its first entry opens the panel.
    clickAt(menu.topLeft() + QPoint(menu.width() / 2, 14));
    ASSERT_TRUE(program.waitForState(panelVisible));

    // A second launch while a window shows changes nothing and leaves; with none showing, it
    // has the running program open its panel. It never starts a second program.
    QByteArray secondOutput;
    EXPECT_EQ(program.launchAgain(&secondOutput), 0);
    EXPECT_FALSE(secondOutput.contains("data in")) << secondOutput.toStdString();
    clickAt(other.inside());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    const QPoint elsewhere{700, 100};
    moveMouse(elsewhere);
    EXPECT_EQ(program.launchAgain(), 0);
    ASSERT_TRUE(program.waitForState(panelVisible))
        << QJsonDocument(program.state()).toJson().toStdString() << program.standardError().toStdString()
        << program.standardOutput().toStdString();
    EXPECT_EQ(rectOf(panelOf(program.state()).value(QStringLiteral("frame"))).topLeft(), elsewhere + QPoint(12, 12));

    // SIGTERM ends the program through its normal shutdown.
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.standardOutput().contains(
        R"([introspect] terminated {"terminationSteps":["clipboardMonitorStopped","hotkeysUnregistered","hotkeyObserverRemoved"]})"))
        << program.standardOutput().toStdString();
    EXPECT_FALSE(QFile::exists(program.runtimeDir() + QStringLiteral("/Pastrelo/instance.socket")));
}

TEST_F(ProgramTest, FirstLaunchShowsOnboardingAndABrokenDatabaseDoesNotStopIt)
{
    ASSERT_TRUE(QDir().mkpath(program.dataHome() + QStringLiteral("/Pastrelo/Pastrelo.sqlite")));
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    const auto onboardingShown = [](const QJsonObject& s) {
        return s.value(QStringLiteral("onboardingWindow")).toObject().value(QStringLiteral("visible")).toBool();
    };
    ASSERT_TRUE(program.waitForState(onboardingShown));
    QJsonObject state = program.state();
    EXPECT_TRUE(state.value(QStringLiteral("panel")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("activationPolicy")).toString(), QStringLiteral("regular"));
    EXPECT_FALSE(state.value(QStringLiteral("statusItem")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("hotkeysRegistered")).toInt(), 3);
    const QJsonObject onboarding = state.value(QStringLiteral("onboardingWindow")).toObject();
    const QRect frame = rectOf(onboarding.value(QStringLiteral("frame")));
    EXPECT_EQ(frame.size(), QSize(740, 640));
    EXPECT_TRUE(onboarding.value(QStringLiteral("rootLoaded")).toBool());
    EXPECT_FALSE(onboarding.value(QStringLiteral("netWmState")).toArray().contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

    const QByteArray critical = "[syslog] [Database] CRITICAL ERROR: Failed to initialize database: ";
    EXPECT_TRUE(waitUntil([&] { return program.standardError().contains(critical); }));
    const QByteArray log = program.standardError();
    EXPECT_EQ(log.count("[syslog] [Database] CRITICAL ERROR: Failed to initialize database: "), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("Database initialized"));

    // The settings window opens at its size, with its minimum.
    EXPECT_EQ(program.request("openSettings"), QByteArray("ok"));
    // Active, too: the panel opened next would otherwise lose the focus to it as it arrives.
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        const QJsonObject window = s.value(QStringLiteral("settingsWindow")).toObject();
        return window.value(QStringLiteral("visible")).toBool() && window.value(QStringLiteral("active")).toBool();
    }));
    const QJsonObject settings = program.state().value(QStringLiteral("settingsWindow")).toObject();
    EXPECT_EQ(settings.value(QStringLiteral("minimumSize")).toArray(), (QJsonArray{700, 500}));
    EXPECT_TRUE(settings.value(QStringLiteral("rootLoaded")).toBool());

    // Finishing onboarding: its window goes, the program becomes an accessory, the panel opens.
    EXPECT_EQ(program.request("completeOnboarding"), QByteArray("ok"));
    ASSERT_TRUE(program.waitForState(panelVisible));
    state = program.state();
    EXPECT_TRUE(state.value(QStringLiteral("onboardingWindow")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("activationPolicy")).toString(), QStringLiteral("accessory"));
    EXPECT_EQ(UserDefaults(program.configHome() + QStringLiteral("/Pastrelo/defaults.json")).boolean(QStringLiteral("hasCompletedOnboarding")), true);

    EXPECT_EQ(program.terminate(), 0);
}

// Started as from a desktop without a session bus: nothing of D-Bus is left running afterwards
// (the D-Bus library would start a bus of its own, dbus-launch, and leave it behind), Qt's caches
// live in a private folder, and a normal start prints no failure.
TEST_F(ProgramTest, AStartWithoutASessionBusLeavesNoBusBehind)
{
    completeOnboardingBeforehand();
    program.unsetVariables << QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    EXPECT_EQ(modeOf(program.cacheHome() + QStringLiteral("/Pastrelo")), 0700);
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_FALSE(program.standardOutput().contains("Failed to")) << program.standardOutput().toStdString();

    // An autolaunched bus announces itself on the display with this selection, for as long as it runs.
    QByteArray machineId;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (machineId.isEmpty() && file.open(QIODevice::ReadOnly))
            machineId = file.readAll().trimmed();
    }
    ASSERT_FALSE(machineId.isEmpty());
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user);
    const QByteArray selection = "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user->pw_name) + '_' + machineId;
    xcb_connection_t* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(selection.size()), selection.constData()), nullptr);
    ASSERT_TRUE(atom);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->owner, static_cast<xcb_window_t>(XCB_WINDOW_NONE)) << "a D-Bus session was started and left running";
    std::free(owner);
    std::free(atom);
}

// The shortcut toggles: every start after onboarding opens the panel beside the pointer, so the
// first press after a start, with nothing else done, puts that panel away; once the user has
// gone to another application, the first press brings it back.
TEST_F(ProgramTest, AfterAStartThePanelIsUpAndTheShortcutToggles)
{
    completeOnboardingBeforehand();
    OtherApplication other;
    ASSERT_TRUE(other.exposed);
    ASSERT_TRUE(other.activate());
    moveMouse({300, 200});
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    const auto panelActive = [](const QJsonObject& s) { return panelOf(s).value(QStringLiteral("active")).toBool(); };
    ASSERT_TRUE(program.waitForState(panelActive));
    const auto panelWindow = static_cast<quint64>(panelOf(program.state()).value(QStringLiteral("winId")).toDouble());
    // The test display has no graphics card behind it: Qt Quick draws with its own renderer.
    EXPECT_EQ(program.state().value(QStringLiteral("sceneGraph")).toString(), QStringLiteral("software"));
    // As long as the user leaves it, it stays: nothing at start-up takes it away.
    QTest::qWait(4000);
    EXPECT_TRUE(panelActive(program.state()));
    EXPECT_EQ(activeWindow(), panelWindow);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState(panelActive));

    // The user goes elsewhere: the panel goes, and the next press opens it for that application.
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    QTest::qWait(500);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState(panelActive));
    EXPECT_EQ(quint64(program.state().value(QStringLiteral("previousApp")).toObject().value(QStringLiteral("window")).toDouble()),
              other.window());
    EXPECT_EQ(program.terminate(), 0);
}

// A panel just opened keeps going when the focus passes through another window of this program
// for a moment (a window being hidden as it maps, say); a real switch still puts it away.
TEST_F(ProgramTest, APanelThatLosesTheFocusForAMomentStaysOpen)
{
    // First launch: the onboarding window is the other window of ours.
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    const auto onboardingOf = [](const QJsonObject& s) { return s.value(QStringLiteral("onboardingWindow")).toObject(); };
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return onboardingOf(s).value(QStringLiteral("active")).toBool(); }));
    const QString onboarding = QString::number(quint64(onboardingOf(program.state()).value(QStringLiteral("winId")).toDouble()));
    const auto panelActive = [](const QJsonObject& s) { return panelOf(s).value(QStringLiteral("active")).toBool(); };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
        ASSERT_TRUE(program.waitForState(panelActive));
        const QString panel = QString::number(quint64(panelOf(program.state()).value(QStringLiteral("winId")).toDouble()));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), onboarding,
                 QStringLiteral("windowactivate"), QStringLiteral("--sync"), panel});
        QTest::qWait(600);
        EXPECT_TRUE(panelActive(program.state()));
        // Staying in the other window is leaving the panel.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), onboarding});
        ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    }
    EXPECT_EQ(program.terminate(), 0);
}

namespace {

QJsonObject onboardingOf(const QJsonObject& state)
{
    return state.value(QStringLiteral("onboarding")).toObject();
}

// Where the onboarding window shows one of its named controls, on the screen.
QJsonValue onboardingControl(const QJsonObject& state, const QString& control)
{
    return state.value(QStringLiteral("onboardingWindow")).toObject().value(QStringLiteral("items")).toObject().value(control);
}

void clickOnboardingControl(const QJsonObject& state, const QString& control)
{
    clickAt(rectOf(onboardingControl(state, control)).center());
}

} // namespace

TEST_F(ProgramTest, FirstLaunchWalksTheOnboardingAndOpenPastreloLeavesThePanelOpen)
{
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return s.value(QStringLiteral("onboardingWindow")).toObject().value(QStringLiteral("visible")).toBool();
    }));
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(program.waitForState([page](const QJsonObject& s) {
            return onboardingOf(s).value(QStringLiteral("currentPage")).toInt() == page;
        }));
        // The pager's move and the slide's entrance (the longest takes 2.1 s and a spring).
        moveMouse({5, 5});
        QTest::qWait(3000);
        const QJsonObject state = program.state();
        const QRect frame = rectOf(state.value(QStringLiteral("onboardingWindow")).toObject().value(QStringLiteral("frame")));
        EXPECT_EQ(frame.size(), QSize(740, 640));
        EXPECT_FALSE(saveScreenArtifact(frame, QStringLiteral("onboarding-page-%1.png").arg(page)).isEmpty());
        // The light page fills the window, the slide draws on it.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        EXPECT_EQ(qGray(shot.pixel(40, 320)), 250);
        // Launch at login waits for the window to be completed.
        if (page == 0) {
            EXPECT_FALSE(QFile::exists(program.configHome() + QStringLiteral("/autostart/pastrelo.desktop")));
        }
        const QString forward = QStringLiteral("forwardButton%1").arg(page);
        ASSERT_TRUE(onboardingControl(state, forward).isArray());
        // One page goes on from the keyboard: Return presses the shown page's button.
        if (page == 1)
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        else
            clickOnboardingControl(state, forward);
        if (page < 4)
            continue;
        // "Open Pastrelo": the window goes and the panel opens.
        ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
            return s.value(QStringLiteral("onboardingWindow")).isNull() && panelVisible(s);
        }));
    }
    // And stays open: nothing toggles it shut afterwards.
    QTest::qWait(1500);
    QJsonObject state = program.state();
    EXPECT_TRUE(panelVisible(state));
    EXPECT_EQ(state.value(QStringLiteral("activationPolicy")).toString(), QStringLiteral("accessory"));
    EXPECT_EQ(UserDefaults(program.configHome() + QStringLiteral("/Pastrelo/defaults.json")).boolean(QStringLiteral("hasCompletedOnboarding")), true);
    EXPECT_TRUE(QFile::exists(program.configHome() + QStringLiteral("/autostart/pastrelo.desktop")));
    EXPECT_EQ(program.terminate(), 0);
    // The views loaded and ran without a QML warning.
    EXPECT_FALSE(program.standardError().contains("Features/Onboarding/")) << program.standardError().toStdString();

    // A second start goes straight to the panel.
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    state = program.state();
    EXPECT_TRUE(state.value(QStringLiteral("onboardingWindow")).isNull());
    EXPECT_EQ(program.terminate(), 0);
}

TEST_F(ProgramTest, TheOnboardingsCloseButtonCompletesItFromTheFirstPage)
{
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return onboardingControl(s, QStringLiteral("closeButton")).isArray();
    }));
    clickOnboardingControl(program.state(), QStringLiteral("closeButton"));
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return s.value(QStringLiteral("onboardingWindow")).isNull() && panelVisible(s);
    }));
    EXPECT_EQ(UserDefaults(program.configHome() + QStringLiteral("/Pastrelo/defaults.json")).boolean(QStringLiteral("hasCompletedOnboarding")), true);
    EXPECT_EQ(program.terminate(), 0);
}

TEST_F(ProgramTest, SettingsFromTheTrayMenuDriveTheTrayIconAndTheLoginItem)
{
    completeOnboardingBeforehand();
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    const auto statusItem = [](const QJsonObject& s) { return s.value(QStringLiteral("statusItem")); };
    const auto settingsWindow = [](const QJsonObject& s) { return s.value(QStringLiteral("settingsWindow")).toObject(); };
    const auto itemRect = [&](const QString& name) {
        return rectOf(settingsWindow(program.state()).value(QStringLiteral("items")).toObject().value(name));
    };
    const QString autostartEntry = program.configHome() + QStringLiteral("/autostart/pastrelo.desktop");
    // Launch at login is on in a new record, so start-up has written the entry.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(autostartEntry); }));

    // "Settings..." in the tray menu opens the window on its General pane.
    const QRect icon = rectOf(statusItem(program.state()).toObject().value(QStringLiteral("geometry")));
    ASSERT_EQ(icon.size(), QSize(22, 22));
    clickAt(icon.center());
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return statusItem(s).toObject().value(QStringLiteral("menuVisible")).toBool();
    }));
    const QJsonArray entryRects = statusItem(program.state()).toObject().value(QStringLiteral("menuEntryRects")).toArray();
    ASSERT_EQ(entryRects.size(), 6);
    clickAt(rectOf(entryRects.at(2)).center()); // "Settings..."
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return settingsWindow(s).value(QStringLiteral("visible")).toBool()
            && settingsWindow(s).value(QStringLiteral("items")).toObject().contains(QStringLiteral("menuBarSwitch"));
    })) << QJsonDocument(program.state()).toJson().toStdString();
    EXPECT_FALSE(panelVisible(program.state()));
    const QJsonObject window = settingsWindow(program.state());
    EXPECT_EQ(window.value(QStringLiteral("minimumSize")).toArray(), (QJsonArray{700, 500}));
    const auto windowId = static_cast<quint64>(window.value(QStringLiteral("winId")).toDouble());
    const QRect client = xwininfoGeometry(windowId);
    EXPECT_EQ(client.size(), QSize(750, 600));
    EXPECT_TRUE(client.contains(itemRect(QStringLiteral("menuBarSwitch"))));
    EXPECT_TRUE(client.contains(itemRect(QStringLiteral("launchAtLoginSwitch"))));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(client, QStringLiteral("program-settings-general.png")).isEmpty());

    // "Tray Icon" off removes the tray icon, on brings it back.
    const QString defaultsPath = program.configHome() + QStringLiteral("/Pastrelo/defaults.json");
    clickAt(itemRect(QStringLiteral("menuBarSwitch")).center());
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) { return statusItem(s).isNull(); }));
    clickAt(itemRect(QStringLiteral("menuBarSwitch")).center());
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return rectOf(statusItem(s).toObject().value(QStringLiteral("geometry"))).size() == QSize(22, 22);
    })) << QJsonDocument(program.state()).toJson().toStdString();

    // "Launch at Login" removes and writes the autostart entry.
    clickAt(itemRect(QStringLiteral("launchAtLoginSwitch")).center());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(autostartEntry); }));
    clickAt(itemRect(QStringLiteral("launchAtLoginSwitch")).center());
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(autostartEntry); }));
    QFile entry(autostartEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = entry.readAll().split('\n');
    const auto exec = std::find_if(lines.begin(), lines.end(), [](const QByteArray& line) { return line.startsWith("Exec="); });
    ASSERT_NE(exec, lines.end());
    EXPECT_EQ(LoginItems::parseExecValue(QString::fromUtf8(exec->mid(5))).value_or(QStringList()).value(0),
              QFileInfo(QStringLiteral(PASTRELO_PROGRAM)).canonicalFilePath());

    // The Clipboard pane, from the sidebar.
    clickAt(itemRect(QStringLiteral("sidebar.Clipboard")).center());
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return settingsWindow(s).value(QStringLiteral("items")).toObject().contains(QStringLiteral("historyLimitPicker"));
    }));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(client, QStringLiteral("program-settings-clipboard.png")).isEmpty());

    // Closed on another pane, the window opens again on General.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(windowId)});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return s.value(QStringLiteral("settingsWindow")).isNull(); }));
    EXPECT_EQ(program.request("openSettings"), QByteArray("ok"));
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return settingsWindow(s).value(QStringLiteral("items")).toObject().contains(QStringLiteral("menuBarSwitch"));
    }));

    EXPECT_EQ(program.terminate(), 0);
    const QByteArray settingsJson = UserDefaults(defaultsPath).data(QStringLiteral("Pastrelo.AppSettings")).value_or(QByteArray());
    EXPECT_TRUE(settingsJson.contains("\"showInMenuBar\":true")) << settingsJson.toStdString();
    EXPECT_TRUE(settingsJson.contains("\"launchAtLogin\":true")) << settingsJson.toStdString();
}

TEST_F(ProgramTest, ShortcutsPaneRebindsTheHotKeyAndTheAppearancePaneDrivesThePreview)
{
    completeOnboardingBeforehand();
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    const auto settingsWindow = [](const QJsonObject& s) { return s.value(QStringLiteral("settingsWindow")).toObject(); };
    const auto items = [&](const QJsonObject& s) { return settingsWindow(s).value(QStringLiteral("items")).toObject(); };
    const auto itemRect = [&](const QString& name) { return rectOf(items(program.state()).value(name)); };
    const auto hotkeys = [](const QJsonObject& s) { return s.value(QStringLiteral("hotkeysRegistered")).toInt(); };
    const QString defaultsPath = program.configHome() + QStringLiteral("/Pastrelo/defaults.json");
    const auto stored = [&] {
        const QByteArray json = UserDefaults(defaultsPath).data(QStringLiteral("Pastrelo.AppSettings")).value_or(QByteArray());
        return AppSettings::decode(json).value_or(AppSettings());
    };
    const auto openPane = [&](const QString& sidebarEntry, const QString& itemName) {
        clickAt(itemRect(sidebarEntry).center());
        return program.waitForState([&](const QJsonObject& s) { return items(s).contains(itemName); });
    };

    EXPECT_EQ(program.request("openSettings"), QByteArray("ok"));
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return settingsWindow(s).value(QStringLiteral("active")).toBool() && items(s).contains(QStringLiteral("sidebar.Shortcuts"));
    }));
    const QRect client = xwininfoGeometry(static_cast<quint64>(settingsWindow(program.state()).value(QStringLiteral("winId")).toDouble()));
    ASSERT_TRUE(openPane(QStringLiteral("sidebar.Shortcuts"), QStringLiteral("quickClipboardShortcutButton")));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(client, QStringLiteral("program-settings-shortcuts.png")).isEmpty());

    // Recording releases the grabs; real key presses reach the recorder.
    clickAt(itemRect(QStringLiteral("quickClipboardShortcutButton")).center());
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return hotkeys(s) == 0; }));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return hotkeys(s) == 3; }));
    EXPECT_EQ(stored().quickClipboardShortcut, (AppShortcut{11, 0x0900, QStringLiteral("⌥⌘B")}));
    EXPECT_FALSE(panelVisible(program.state()));

    // Ctrl+Alt+B now opens and closes the panel; Ctrl+Alt+V no longer does.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(program.waitForState(panelVisible));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    EXPECT_FALSE(program.waitForState(panelVisible, std::chrono::milliseconds(1000)));

    // The Appearance pane shows the panel beside the settings window, top edges level.
    EXPECT_EQ(program.request("openSettings"), QByteArray("ok"));
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return items(s).contains(QStringLiteral("sidebar.Appearance")); }));
    ASSERT_TRUE(openPane(QStringLiteral("sidebar.Appearance"), QStringLiteral("windowSizePlus")));
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return s.value(QStringLiteral("previewActive")).toBool() && panelVisible(s);
    }));
    const QRect settingsFrame = rectOf(settingsWindow(program.state()).value(QStringLiteral("frame")));
    const QRect preview = rectOf(panelOf(program.state()).value(QStringLiteral("frame")));
    EXPECT_EQ(preview.size(), QSize(420, 560));
    EXPECT_EQ(preview.left(), settingsFrame.right() + 1 + 20);
    EXPECT_EQ(preview.top(), settingsFrame.top());
    EXPECT_TRUE(settingsWindow(program.state()).value(QStringLiteral("active")).toBool()) << "the preview takes no focus";
    // Nor a click: where it covers the settings window (a small screen) the click is the pane's.
    const QPoint gifTab = preview.topLeft() + QPoint(61 + 43 * 2 + 20, 30);
    clickAt(gifTab);
    QTest::qWait(500);
    EXPECT_EQ(panelOf(program.state()).value(QStringLiteral("selectedTab")).toString(), QStringLiteral("clipboard"));
    EXPECT_TRUE(program.state().value(QStringLiteral("previewActive")).toBool());

    // A bigger scale grows the panel downwards and to the right, its top edge where it was.
    clickAt(itemRect(QStringLiteral("windowSizePlus")).center());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return rectOf(panelOf(s).value(QStringLiteral("frame"))).size() == QSize(441, 588);
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    const QRect grown = rectOf(panelOf(program.state()).value(QStringLiteral("frame")));
    EXPECT_EQ(grown.topLeft(), preview.topLeft());
    const auto panelWindow = static_cast<quint64>(panelOf(program.state()).value(QStringLiteral("winId")).toDouble());
    EXPECT_TRUE(waitUntil([&] { return xwininfoGeometry(panelWindow).size() == QSize(441, 588); }));
    EXPECT_EQ(xwininfoGeometry(panelWindow).top(), preview.top());
    EXPECT_EQ(stored().windowScale, 1.05);
    QTest::qWait(300);
    // A point of the panel's background, away from its controls.
    const QPoint inside = grown.topLeft() + QPoint(30, 60);
    const auto panelGray = [&] {
        return qGray(QGuiApplication::primaryScreen()->grabWindow(0, inside.x(), inside.y(), 1, 1).toImage().pixel(0, 0));
    };
    EXPECT_GT(panelGray(), 200) << "light before";
    EXPECT_FALSE(saveScreenArtifact(client.united(grown), QStringLiteral("program-settings-appearance.png")).isEmpty());

    // Dark from the theme menu: a click opens it (and gives it the keyboard), Escape closes it,
    // and Up goes from System to Dark.
    clickAt(itemRect(QStringLiteral("themePicker")).center());
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(client, QStringLiteral("program-settings-theme-menu.png")).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    EXPECT_TRUE(waitUntil([&] { return stored().theme == AppTheme::dark; })) << stored().encode()->toStdString();
    // The open preview redraws itself dark at once.
    EXPECT_TRUE(waitUntil([&] { return panelGray() < 80; })) << panelGray();
    EXPECT_FALSE(saveScreenArtifact(grown, QStringLiteral("program-preview-dark.png")).isEmpty());

    // Another pane ends the preview.
    clickAt(itemRect(QStringLiteral("sidebar.General")).center());
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) {
        return !s.value(QStringLiteral("previewActive")).toBool() && !panelVisible(s);
    }));
    EXPECT_EQ(program.terminate(), 0);
}

// The same user's program already runs in another X session: a launch there is told so on its
// own display and leaves, and the running program opens nothing on a screen nobody there sees.
TEST_F(ProgramTest, ALaunchFromAnotherDisplaySaysWhereTheProgramRunsAndOpensNothingThere)
{
    completeOnboardingBeforehand();
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    ASSERT_TRUE(program.putAwayWithHotKey());

    ExtraXServer otherSession;
    ASSERT_FALSE(otherSession.display().isEmpty());
    QProcessEnvironment environment = program.environment();
    environment.insert(QStringLiteral("DISPLAY"), otherSession.display());
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PASTRELO_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(5000));

    // Its message window comes up on its own display (the search waits for it); Return closes
    // it. xdotool may report the key's release to a window already gone: its status says nothing.
    QProcessEnvironment onOther = QProcessEnvironment::systemEnvironment();
    onOther.insert(QStringLiteral("DISPLAY"), otherSession.display());
    QProcess press;
    press.setProcessEnvironment(onOther);
    press.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                            QStringLiteral("Pastrelo is running elsewhere"), QStringLiteral("windowfocus"),
                                            QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(press.waitForFinished(15000)) << "no message window on " << otherSession.display().toStdString();
    if (!second.waitForFinished(10000))
        second.kill();
    second.waitForFinished(3000);
    EXPECT_EQ(second.exitCode(), 1);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("Pastrelo is already running on display " + qgetenv("DISPLAY"))) << said.toStdString();

    QTest::qWait(500);
    EXPECT_FALSE(panelVisible(program.state()));
    // From its own display, a launch still opens the panel.
    EXPECT_EQ(program.launchAgain(), 0);
    EXPECT_TRUE(program.waitForState(panelVisible));
    EXPECT_EQ(program.terminate(), 0);
}

// What the program holds on the clipboard when it quits goes to the desktop's clipboard manager
// (the owner of CLIPBOARD_MANAGER, asked with SAVE_TARGETS), which offers it from then on.
TEST_F(ProgramTest, AtQuitTheClipboardGoesToTheClipboardManager)
{
    QProcess manager;
    manager.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(PASTRELO_SOURCE_DIR "/tests/App/helpers/clipboard_manager.py")});
    ASSERT_TRUE(manager.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return manager.canReadLine(); })) << manager.readAllStandardError().toStdString();
    ASSERT_EQ(manager.readLine().trimmed(), QByteArray("ready"));

    completeOnboardingBeforehand();
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    // A copy whose owner leaves after one read: the program offers it again itself.
    const QByteArray text = "Grüße, «Привет», 你好 ✓";
    QProcess copier;
    copier.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                                           QStringLiteral("-loops"), QStringLiteral("1")});
    ASSERT_TRUE(copier.waitForStarted(5000));
    copier.write(text);
    copier.closeWriteChannel();
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return s.value(QStringLiteral("storeCount")).toInt() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return copier.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([] {
        return commandOutput(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                       QStringLiteral("-o")}) == QString::fromUtf8("Grüße, «Привет», 你好 ✓");
    }));

    EXPECT_EQ(program.terminate(), 0);
    ASSERT_TRUE(waitUntil([&] { return manager.canReadLine(); }));
    EXPECT_EQ(manager.readLine().trimmed(), "saved " + text.toHex());
    EXPECT_EQ(commandOutput(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                      QStringLiteral("-o")}),
              QString::fromUtf8(text));
    manager.kill();
    manager.waitForFinished(3000);
}

// At scale 2 on this 1920 × 1080 screen (960 × 540 in the program's logical pixels) neither side
// of the settings window has room: the preview is kept inside the screen over the pane, and a
// click meant for the pane's size button there still changes the size.
TEST_F(ProgramTest, AtScaleTwoThePreviewOverThePaneTakesNoClick)
{
    completeOnboardingBeforehand();
    program.setEnvironmentVariable(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelVisible));
    const auto settingsWindow = [](const QJsonObject& s) { return s.value(QStringLiteral("settingsWindow")).toObject(); };
    const auto items = [&](const QJsonObject& s) { return settingsWindow(s).value(QStringLiteral("items")).toObject(); };
    const auto itemRect = [&](const QString& name) { return rectOf(items(program.state()).value(name)); };
    const QString defaultsPath = program.configHome() + QStringLiteral("/Pastrelo/defaults.json");
    const auto storedScale = [&] {
        const QByteArray json = UserDefaults(defaultsPath).data(QStringLiteral("Pastrelo.AppSettings")).value_or(QByteArray());
        return AppSettings::decode(json).value_or(AppSettings()).windowScale;
    };
    // The program's logical pixels on the screen's device pixels.
    const auto device = [](const QRect& logical) { return QRect(logical.topLeft() * 2, logical.size() * 2); };

    EXPECT_EQ(program.request("openSettings"), QByteArray("ok"));
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) { return items(s).contains(QStringLiteral("sidebar.Appearance")); }));
    clickAt(device(itemRect(QStringLiteral("sidebar.Appearance"))).center());
    ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return items(s).contains(QStringLiteral("windowSizePlus")) && s.value(QStringLiteral("previewActive")).toBool()
            && panelVisible(s);
    }));
    QTest::qWait(500);
    const QJsonObject state = program.state();
    const QRect preview = rectOf(panelOf(state).value(QStringLiteral("frame")));
    const QRect settings = rectOf(settingsWindow(state).value(QStringLiteral("frame")));
    EXPECT_FALSE(saveScreenArtifact(device(settings.united(preview)) & QRect(0, 0, 1920, 1080),
                                    QStringLiteral("program-preview-scale-2.png")).isEmpty());
    // Placed as in logical pixels: inside the screen's 960 × 540, 10 from its right edge.
    EXPECT_EQ(preview.width(), 420);
    EXPECT_EQ(preview.right() + 1, 960 - 10);
    const QRect plus = itemRect(QStringLiteral("windowSizePlus"));
    ASSERT_TRUE(preview.contains(plus.center())) << "the preview covers the size button here";

    const double before = storedScale();
    clickAt(device(plus).center());
    EXPECT_TRUE(waitUntil([&] { return storedScale() > before; })) << "the click reached the pane";
    EXPECT_EQ(program.terminate(), 0);
}
