/*
 * Runs the workspace and keyboard code against a live X server, with a separate helper process
 * playing the other application. Each test starts a HelperWindow, checks that it reported a pid,
 * and waits until the workspace sees that pid in front before it tests naming, activation or
 * pasting. Focus changes and pasted text arrive asynchronously, so results are polled with a
 * deadline instead of read once. What the helper received is known only from the lines it prints.
 */
#include "Platform/KeyboardEvents.h"
#include "Platform/QtPasteboard.h"
#include "Platform/Workspace.h"
#include "X11TestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace std::chrono_literals;

namespace {

// The helper's WM_CLASS is ("<instance given with -name>", "<executable name>").
const QString kHelperClass = QFileInfo(test::platformTestHelper()).fileName();

// A failed start or a missing ready line leaves pid and window at 0, so each test asserts pid > 0
// straight after construction. The child ends with this object, through the destructor of process.
struct HelperWindow {
    test::ChildProcess process;
    qint64 pid = 0;
    std::uint32_t window = 0;

    explicit HelperWindow(const QString& instanceName)
    {
        if (!process.start(test::platformTestHelper(), {QStringLiteral("window"), QStringLiteral("-name"), instanceName}))
            return;
        // The line has three fields: "ready 4242 6291462" gives pid 4242 and window 6291462. After
        // a timeout the line is empty, the size is not 3, and both fields keep their zeros.
        const QList<QByteArray> ready = process.waitForLine("ready").split(' ');
        if (ready.size() == 3) {
            pid = ready[1].toLongLong();
            window = ready[2].toUInt();
        }
    }
    // Later lines overwrite earlier ones, so the result is the line edit's current content as far
    // as it has been reported, or an empty string before the first change.
    QString lastText()
    {
        QString text;
        for (const QByteArray& line : process.lines()) {
            if (line.startsWith("text:"))
                text = QUrl::fromPercentEncoding(line.mid(5));
        }
        return text;
    }
};

bool waitForFrontmostPid(Workspace& workspace, qint64 pid)
{
    return test::waitUntil(
        [&] {
            // The result is empty while no foreign application is in front, so it is tested before
            // the pid is read.
            const auto app = workspace.frontmostApplication();
            return app && app->processIdentifier == pid;
        },
        5s);
}

// The file name without ".desktop" is the id that the tests later expect as bundleIdentifier. The
// file is closed on return, which flushes it before the workspace looks for it.
void writeDesktopEntry(const QString& id, const QByteArray& contents)
{
    const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The "8u" format makes xprop store the value as 8-bit UTF-8 text. The callers take 0 as success.
int setWindowProperty(std::uint32_t window, const char* name, const QString& value)
{
    return test::runProcess(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(window), QStringLiteral("-f"),
                             QLatin1String(name), QStringLiteral("8u"), QStringLiteral("-set"), QLatin1String(name), value});
}

} // namespace

TEST(WorkspaceX11, FrontmostApplicationIsNamedFromItsDesktopEntryOrItsClass)
{
    Workspace workspace;
    HelperWindow helper(QStringLiteral("pastrelo-probe"));
    ASSERT_GT(helper.pid, 0);
    ASSERT_TRUE(waitForFrontmostPid(workspace, helper.pid));

    // No desktop entry matches the helper yet, so identifier and name both fall back to the class
    // name, while the instance appears only in windowClassInstance.
    auto app = workspace.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->window, helper.window);
    EXPECT_EQ(app->windowClassInstance, QStringLiteral("pastrelo-probe"));
    EXPECT_EQ(app->windowClassName, kHelperClass);
    EXPECT_EQ(app->bundleIdentifier, kHelperClass);
    EXPECT_EQ(app->localizedName, kHelperClass);

    struct Step {
        const char* what;
        std::function<void()> setUp;
        QString bundleIdentifier;
        QString name;
    };
    // The steps build on each other and must stay in this order: entries and properties from
    // earlier steps remain, so each step shows that its source beats those already present. In the
    // last one the id has no entry, and the name falls back to the class instead of staying "KDE
    // Probe".
    const Step steps[] = {
        {"an installed entry whose StartupWMClass is the instance",
         [] {
             writeDesktopEntry(QStringLiteral("org.example.Probe"),
                               "[Desktop Entry]\nType=Application\nName=Probe Tool\nStartupWMClass=pastrelo-probe\n");
         },
         QStringLiteral("org.example.Probe"), QStringLiteral("Probe Tool")},
        {"a KDE desktop-file hint wins over StartupWMClass",
         [&] {
             // This entry has no StartupWMClass, so only the window property can lead to it.
             writeDesktopEntry(QStringLiteral("org.example.KdeProbe"), "[Desktop Entry]\nName=KDE Probe\n");
             ASSERT_EQ(setWindowProperty(helper.window, "_KDE_NET_WM_DESKTOP_FILE", QStringLiteral("org.example.KdeProbe")), 0);
         },
         QStringLiteral("org.example.KdeProbe"), QStringLiteral("KDE Probe")},
        {"a GTK application id wins over both, even without an installed entry",
         [&] {
             ASSERT_EQ(setWindowProperty(helper.window, "_GTK_APPLICATION_ID", QStringLiteral("org.example.GtkProbe")), 0);
         },
         QStringLiteral("org.example.GtkProbe"), kHelperClass},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.setUp();
        app = workspace.frontmostApplication();
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundleIdentifier, step.bundleIdentifier);
        EXPECT_EQ(app->localizedName, step.name);
    }
}

TEST(WorkspaceX11, OwnWindowIsNoSourceAndTheRememberedApplicationComesBack)
{
    Workspace workspace;
    HelperWindow helper(QStringLiteral("pastrelo-target"));
    ASSERT_GT(helper.pid, 0);
    ASSERT_TRUE(waitForFrontmostPid(workspace, helper.pid));
    // Taken while the helper is in front; activate gets this copy after the focus has moved away.
    const RunningApplication remembered = *workspace.frontmostApplication();

    QWidget own;
    own.resize(200, 100);
    own.show();
    // Qt activates a window that is not mapped yet once it is; let that happen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    own.activateWindow();
    const auto ownWindow = static_cast<std::uint32_t>(own.winId());
    // With a window of this process in front, frontmostApplication reports nothing, yet
    // applicationForWindow can still describe that same window.
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.frontmostApplication(); }, 5s));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    const auto described = workspace.applicationForWindow(ownWindow);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->processIdentifier, QCoreApplication::applicationPid());

    ASSERT_TRUE(workspace.activate(remembered));
    ASSERT_TRUE(waitForFrontmostPid(workspace, helper.pid));
    const auto back = workspace.frontmostApplication();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->window, helper.window);

    // The remembered window is gone: another window of the same process is used.
    own.activateWindow();
    // Without this wait the helper could still count as frontmost, and the check after activate
    // would pass without any switch.
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.frontmostApplication(); }, 5s));
    RunningApplication stale = remembered;
    // Only the window id is replaced; the pid stays valid and is what activate has left to find
    // the helper by.
    stale.window = 0x7fffff;
    ASSERT_TRUE(workspace.activate(stale));
    ASSERT_TRUE(waitForFrontmostPid(workspace, helper.pid));

    // Neither the pid nor the window is meant to match anything, so there is no window to fall
    // back on.
    RunningApplication nobody;
    nobody.processIdentifier = 999999;
    nobody.window = 0x7ffffe;
    EXPECT_FALSE(workspace.activate(nobody));
}

TEST(KeyboardEventsX11, CtrlVPastesTheClipboardIntoAnotherProcess)
{
    ASSERT_TRUE(KeyboardEvents::shared().isAvailable());
    Workspace workspace;
    QtPasteboard board;
    HelperWindow helper(QStringLiteral("pastrelo-editor"));
    ASSERT_GT(helper.pid, 0);
    ASSERT_TRUE(waitForFrontmostPid(workspace, helper.pid));
    // Being the frontmost window is not enough: the line edit itself must hold the keyboard focus
    // before keys are sent.
    ASSERT_FALSE(helper.process.waitForLine("focused").isEmpty());
    const QString text = QString::fromUtf8("pasted ✓ ");
    ASSERT_TRUE(board.setString(text));

    // The paste service's timeline: key-down, key-up 30 ms later.
    ASSERT_TRUE(KeyboardEvents::shared().postPasteKeyDown());
    // If an assertion ends the test early, destroying context cancels the timer, so the lambda
    // cannot run with dangling references.
    QObject context;
    bool up = false;
    QTimer::singleShot(30, &context, [&] { up = KeyboardEvents::shared().postPasteKeyUp(); });
    // Waiting for the key-up as well as the text keeps the second paste from starting while the
    // first keystroke is still down.
    ASSERT_TRUE(test::waitUntil([&] { return helper.lastText() == text && up; }, 5s))
        << helper.process.lines().join('|').toStdString();

    // A modifier still held by the user would make it Ctrl+Shift+V, which a line edit ignores.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}), 0);
    // EXPECT instead of ASSERT, so that a failure here still reaches the release of Shift below.
    EXPECT_TRUE(KeyboardEvents::shared().postPaste());
    // The cursor stays behind the first paste, so the second one appends and the text appears
    // twice.
    EXPECT_TRUE(test::waitUntil([&] { return helper.lastText() == text + text; }, 5s))
        << helper.process.lines().join('|').toStdString();
    // The key state belongs to the X server, not to this test; Shift left down would affect
    // whatever runs next.
    test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
}
