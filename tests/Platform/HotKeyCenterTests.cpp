#include "Platform/HotKeyCenter.h"
#include "Platform/KeyCodes.h"
#include "X11GrabHelperProcess.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

constexpr std::uint32_t kOptionCommand = KeyCodes::optionMask | KeyCodes::commandMask;

int xdotool(const QStringList& arguments)
{
    return test::runProcess(QStringLiteral("xdotool"), arguments);
}

class HotKeyCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped off X11 only; on the test display the hot keys must be there.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test display";
        ASSERT_TRUE(center.isAvailable());
    }
    void TearDown() override
    {
        for (HotKeyCenter::Handle handle : handles)
            center.unregisterHotKey(handle);
    }
    HotKeyCenter::Registration add(std::uint32_t id, std::uint32_t key, std::uint32_t modifiers)
    {
        HotKeyCenter::Registration result = center.registerHotKey(id, key, modifiers);
        if (result.handle)
            handles.push_back(*result.handle);
        return result;
    }

    HotKeyCenter& center = HotKeyCenter::shared();
    std::vector<HotKeyCenter::Handle> handles;
};

} // namespace

TEST_F(HotKeyCenterTest, RefusesWhatItCannotGrab)
{
    const auto first = add(1, KeyCodes::keyV, kOptionCommand);
    EXPECT_EQ(first.status, HotKeyCenter::statusOK);
    ASSERT_TRUE(first.handle.has_value());
    // The server never refuses a client its own grab twice: the center does.
    const auto again = add(2, KeyCodes::keyV, kOptionCommand);
    EXPECT_EQ(again.status, HotKeyCenter::statusAlreadyInUse);
    EXPECT_FALSE(again.handle.has_value());
    EXPECT_EQ(add(3, 0x0A, kOptionCommand).status, HotKeyCenter::statusUnknownKey);
    // Another modifier set on the same key is another combination.
    EXPECT_EQ(add(4, KeyCodes::keyV, kOptionCommand | KeyCodes::shiftMask).status, HotKeyCenter::statusOK);

    EXPECT_TRUE(center.unregisterHotKey(*first.handle));
    EXPECT_FALSE(center.unregisterHotKey(*first.handle));
    EXPECT_EQ(add(5, KeyCodes::keyV, kOptionCommand).status, HotKeyCenter::statusOK);
}

TEST_F(HotKeyCenterTest, AnotherClientsGrabIsBadAccess)
{
    test::X11GrabHelperProcess other;
    ASSERT_EQ(other.start(QStringLiteral("c"), QStringLiteral("caw")), QStringLiteral("grabbed"));
    const auto taken = add(3, KeyCodes::keyC, KeyCodes::controlMask | kOptionCommand);
    EXPECT_EQ(taken.status, 10);
    EXPECT_FALSE(taken.handle.has_value());
    EXPECT_EQ(center.registrationCount(), 0u);
    // Our failed attempt left the other client's grab alone.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+c")}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return other.pressCount() == 1; }));
}

TEST_F(HotKeyCenterTest, AHeldKeyIsReportedOnce)
{
    // Precondition: the server really auto-repeats a held key here (another client sees it).
    {
        test::X11GrabHelperProcess other;
        ASSERT_EQ(other.start(QStringLiteral("x"), QStringLiteral("ca")), QStringLiteral("grabbed"));
        ASSERT_EQ(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+x"), QStringLiteral("sleep"),
                           QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+x")}), 0);
        ASSERT_TRUE(test::waitUntil([&] { return other.pressCount() >= 3; })) << other.pressCount();
    }
    ASSERT_EQ(add(7, KeyCodes::keyV, kOptionCommand).status, HotKeyCenter::statusOK);
    QSignalSpy spy(&center, &HotKeyCenter::hotKeyPressed);
    ASSERT_EQ(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+v"), QStringLiteral("sleep"),
                       QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+v")}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() >= 1; }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<std::uint32_t>(), 7u);

    // A second press after the release counts again.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return spy.count() == 2; }));
}

// A layout switcher's change while the program runs: the combination follows the key that now
// gives its letter. xdotool types a letter on the key the current layout has for it.
TEST_F(HotKeyCenterTest, ALayoutChangedWhileRunningKeepsTheShortcutOnItsLetter)
{
    struct RestoreLayout {
        ~RestoreLayout() { test::runProcess(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}); }
    } restore;
    ASSERT_EQ(test::runProcess(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}), 0);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(add(8, KeyCodes::keyV, kOptionCommand).status, HotKeyCenter::statusOK);
    QSignalSpy spy(&center, &HotKeyCenter::hotKeyPressed);
    QSignalSpy failures(&center, &HotKeyCenter::regrabFailed);

    const struct {
        const char* layout;
        const char* variant;
    } layouts[] = {{"us", "dvorak"}, {"fr", ""}, {"us", ""}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(std::string(l.layout) + " " + l.variant);
        QStringList arguments{QStringLiteral("-layout"), QString::fromLatin1(l.layout)};
        if (*l.variant)
            arguments << QStringLiteral("-variant") << QString::fromLatin1(l.variant);
        ASSERT_EQ(test::runProcess(QStringLiteral("setxkbmap"), arguments), 0);
        // The new grabs are made a moment after the server's notice.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(400));
        const qsizetype before = spy.count();
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
        EXPECT_TRUE(test::waitUntil([&] { return spy.count() == before + 1; }));
    }
    EXPECT_EQ(failures.count(), 0);
}

// A display with two screens: the shortcut answers on each, whichever the program started on.
TEST(HotKeyCenterScreens, GrabsOnTheRootOfEveryScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 test display";
    test::ExtraXServer twoScreens({QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("640x480x24")});
    ASSERT_FALSE(twoScreens.display().isEmpty());
    // This test binary again, as a program on the second screen of that display.
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), twoScreens.display() + QStringLiteral(".1"));
    environment.insert(QStringLiteral("PASTRELO_SCREENS_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HotKeyCenterScreensProbe.*")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QByteArray output = probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitCode(), 0) << output.constData() << probe.readAllStandardError().constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Runs only inside the probe process started above: presses the shortcut with the pointer on
// each screen in turn.
TEST(HotKeyCenterScreensProbe, AnswersOnEachScreen)
{
    if (qEnvironmentVariableIsEmpty("PASTRELO_SCREENS_PROBE"))
        GTEST_SKIP() << "runs inside HotKeyCenterScreens";
    HotKeyCenter& center = HotKeyCenter::shared();
    ASSERT_TRUE(center.isAvailable());
    const auto registration = center.registerHotKey(9, KeyCodes::keyV, kOptionCommand);
    ASSERT_EQ(registration.status, HotKeyCenter::statusOK);
    QSignalSpy spy(&center, &HotKeyCenter::hotKeyPressed);
    for (const char* screen : {"0", "1", "0"}) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("--screen"), QString::fromLatin1(screen),
                           QStringLiteral("20"), QStringLiteral("20")}),
                  0);
        const qsizetype before = spy.count();
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
        EXPECT_TRUE(test::waitUntil([&] { return spy.count() == before + 1; }));
    }
    center.unregisterHotKey(*registration.handle);
}
