#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Platform/HotKeyCenter.h"
#include "Platform/KeyCodes.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Platform/X11GrabHelperProcess.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

const QString kTakenWarning =
    QStringLiteral("WARNING: Failed to register hotkey with ID %1. It is likely already in use by another app. X error code: %2");

int xdotoolKey(const QString& combination)
{
    return test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), combination});
}

// Lets any late or duplicate deliveries arrive before counts are compared.
void settle()
{
    test::waitUntil([] { return false; }, std::chrono::milliseconds(250));
}

bool numLockIsOn()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
    std::free(reply);
    return on;
}

class GlobalHotkeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped off X11 only; on the test display the hot keys must be there.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test display";
        ASSERT_TRUE(HotKeyCenter::shared().isAvailable());
        SettingsRepository::shared().save(AppSettings{});
        for (const QString& name : {Notifications::hotkeyFired, Notifications::captureHotkeyFired,
                                    Notifications::captureImageOnlyHotkeyFired}) {
            counts[name] = 0;
            NotificationCenter::defaultCenter().addObserver(name, &context, [this](const Notification& n) {
                ++counts[n.name];
            });
        }
    }
    void TearDown() override { manager.unregister(); }

    std::map<QString, int> counts;
    QObject context;
    GlobalHotkeyManager manager{HotKeyCenter::shared()};
};

} // namespace

TEST_F(GlobalHotkeyManagerTest, EachDefaultCombinationPostsItsNotificationOnce)
{
    ScopedLogCapture log;
    manager.registerHotkeys();
    EXPECT_EQ(manager.registeredCount(), 3u);
    EXPECT_TRUE(log.printed().isEmpty()) << log.printed().join(QLatin1Char('\n')).toStdString();

    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ctrl+alt+v"), Notifications::hotkeyFired},
        {QStringLiteral("ctrl+alt+c"), Notifications::captureHotkeyFired},
        {QStringLiteral("ctrl+alt+super+c"), Notifications::captureImageOnlyHotkeyFired},
    };
    for (const bool numLock : {false, true}) {
        if (numLock != numLockIsOn()) {
            ASSERT_EQ(xdotoolKey(QStringLiteral("Num_Lock")), 0);
        }
        ASSERT_TRUE(test::waitUntil([&] { return numLockIsOn() == numLock; }));
        for (const auto& [combination, notificationName] : cases) {
            const auto& name = notificationName; // clang 14 cannot capture a structured binding
            for (auto& [key, count] : counts)
                count = 0;
            ASSERT_EQ(xdotoolKey(combination), 0);
            EXPECT_TRUE(test::waitUntil([&] { return counts[name] > 0; }))
                << combination.toStdString() << (numLock ? " with NumLock" : "");
            settle();
            for (const auto& [key, count] : counts)
                EXPECT_EQ(count, key == name ? 1 : 0) << combination.toStdString() << " -> " << key.toStdString();
        }
    }
    if (numLockIsOn())
        xdotoolKey(QStringLiteral("Num_Lock"));
}

TEST_F(GlobalHotkeyManagerTest, ACombinationHeldByAnotherClientWarnsAndTheOthersWork)
{
    test::X11GrabHelperProcess other;
    ASSERT_EQ(other.start(QStringLiteral("c"), QStringLiteral("caw")), QStringLiteral("grabbed"));

    ScopedLogCapture log;
    manager.registerHotkeys();
    EXPECT_EQ(log.printed(), QStringList({kTakenWarning.arg(3).arg(10)}));
    EXPECT_EQ(manager.registeredCount(), 2u);

    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+v")), 0);
    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+c")), 0);
    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+super+c")), 0);
    EXPECT_TRUE(test::waitUntil([&] {
        return counts[Notifications::hotkeyFired] == 1 && counts[Notifications::captureHotkeyFired] == 1;
    }));
    EXPECT_TRUE(test::waitUntil([&] { return other.pressCount() == 1; }));
    settle();
    EXPECT_EQ(counts[Notifications::captureImageOnlyHotkeyFired], 0);

    // Each registration attempt warns again.
    log.clear();
    manager.rebind();
    EXPECT_EQ(log.printed(), QStringList({kTakenWarning.arg(3).arg(10)}));
}

TEST_F(GlobalHotkeyManagerTest, TwoShortcutsWithOneCombinationLeaveTheLaterDead)
{
    AppSettings settings;
    settings.screenCaptureShortcut = settings.quickClipboardShortcut;
    SettingsRepository::shared().save(settings);

    ScopedLogCapture log;
    manager.registerHotkeys();
    EXPECT_EQ(log.printed(), QStringList({kTakenWarning.arg(2).arg(10)}));
    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+v")), 0);
    EXPECT_TRUE(test::waitUntil([&] { return counts[Notifications::hotkeyFired] == 1; }));
    settle();
    EXPECT_EQ(counts[Notifications::captureHotkeyFired], 0);
}

TEST_F(GlobalHotkeyManagerTest, AfterUnregisterTheKeysReachOtherClients)
{
    manager.registerHotkeys();
    {
        test::X11GrabHelperProcess other;
        EXPECT_EQ(other.start(QStringLiteral("v"), QStringLiteral("ca")), QStringLiteral("busy"));
    }
    manager.unregister();
    manager.unregister(); // finds nothing to remove
    EXPECT_EQ(manager.registeredCount(), 0u);
    EXPECT_EQ(HotKeyCenter::shared().registrationCount(), 0u);

    test::X11GrabHelperProcess other;
    ASSERT_EQ(other.start(QStringLiteral("v"), QStringLiteral("ca")), QStringLiteral("grabbed"));
    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+v")), 0);
    EXPECT_TRUE(test::waitUntil([&] { return other.pressCount() == 1; }));
    settle();
    EXPECT_EQ(counts[Notifications::hotkeyFired], 0);
}

TEST_F(GlobalHotkeyManagerTest, RebindTakesTheSavedShortcut)
{
    manager.registerHotkeys();
    AppSettings settings = SettingsRepository::shared().load();
    settings.quickClipboardShortcut = AppShortcut{0x0B, KeyCodes::controlMask | KeyCodes::shiftMask, QStringLiteral("⌃⇧B")};
    SettingsRepository::shared().save(settings);
    manager.rebind();
    EXPECT_EQ(manager.registeredCount(), 3u);

    // The old combination is free again, the new one (Super+Shift+B) fires.
    {
        test::X11GrabHelperProcess other;
        EXPECT_EQ(other.start(QStringLiteral("v"), QStringLiteral("ca")), QStringLiteral("grabbed"));
    }
    ASSERT_EQ(xdotoolKey(QStringLiteral("super+shift+b")), 0);
    EXPECT_TRUE(test::waitUntil([&] { return counts[Notifications::hotkeyFired] == 1; }));
}

TEST_F(GlobalHotkeyManagerTest, SuspendedGrabsComeBackFromTheSettingsSavedMeanwhile)
{
    // Not registered before: nothing comes back.
    manager.suspend();
    manager.resume();
    EXPECT_EQ(manager.registeredCount(), 0u);

    manager.registerHotkeys();
    manager.suspend();
    manager.suspend();
    EXPECT_EQ(manager.registeredCount(), 0u);
    {
        // Released: another client can take the panel's combination.
        test::X11GrabHelperProcess other;
        EXPECT_EQ(other.start(QStringLiteral("v"), QStringLiteral("ca")), QStringLiteral("grabbed"));
    }
    // A rebind while suspended waits for the last resume, and takes what was saved by then.
    AppSettings settings = SettingsRepository::shared().load();
    settings.quickClipboardShortcut = AppShortcut{0x0B, KeyCodes::commandMask | KeyCodes::optionMask, QStringLiteral("⌥⌘B")};
    manager.rebind();
    SettingsRepository::shared().save(settings);
    EXPECT_EQ(manager.registeredCount(), 0u);
    manager.resume();
    EXPECT_EQ(manager.registeredCount(), 0u) << "calls nest";
    manager.resume();
    EXPECT_EQ(manager.registeredCount(), 3u);
    ASSERT_EQ(xdotoolKey(QStringLiteral("ctrl+alt+b")), 0);
    EXPECT_TRUE(test::waitUntil([&] { return counts[Notifications::hotkeyFired] == 1; }));

    // Unregistered while suspended: it stays so.
    manager.suspend();
    manager.unregister();
    manager.resume();
    EXPECT_EQ(manager.registeredCount(), 0u);
}
