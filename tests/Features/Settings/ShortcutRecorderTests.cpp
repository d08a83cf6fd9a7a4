// The shortcut recorder without drawing: what each key press comes to, and the recording's life
// with key presses delivered to a real window through the program's local key monitor.
#include "Features/Settings/ShortcutRecorder.h"
#include "Platform/InputMonitor.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;

namespace {

using Outcome = ShortcutRecorder::Outcome;

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kSuper = Qt::MetaModifier;

// Feeds made-up key events to the static interpret, which needs neither a recorder nor a window,
// and compares the decision with the table row.
TEST(ShortcutRecorder, KeyPressesBecomeStoredShortcuts)
{
    struct Case {
        const char* name;
        // The key as Qt reports it, with Shift already applied: Shift+1 arrives as Key_Exclam.
        int key;
        Qt::KeyboardModifiers modifiers;
        // The keysym also tells keypad keys apart. In the row with 0 the result is still code 9
        // for V, so the Qt key is enough there.
        std::uint32_t keysym; // 0: an event without one (offscreen, synthetic)
        Outcome outcome;
        // Names the key and not the character typed: XK_v and XK_V both give 9.
        std::uint32_t keyCode;
        // One bit per modifier: Ctrl 0x0100, Shift 0x0200, Alt 0x0800, Super 0x1000. All four
        // together make 0x1B00.
        std::uint32_t mask;
        // Modifier symbols come in a fixed order, ⌃⌥⇧⌘, whatever the order of the flags, followed
        // by the character if the key types one.
        const char16_t* display;
    };
    // Traced for Shift+Ctrl+1: the flags give 0x0200 | 0x0100 = 0x0300, the exclamation mark is
    // stored under its key, 0x12, and the text becomes ⇧⌘!.
    const Case cases[] = {
        // Ctrl is command, Alt option, Super control.
        {"Ctrl+Alt+V", Qt::Key_V, kCtrl | kAlt, XK_v, Outcome::recorded, 9, 0x0900, u"⌥⌘V"},
        {"Ctrl+B", Qt::Key_B, kCtrl, XK_b, Outcome::recorded, 11, 0x0100, u"⌘B"},
        {"Alt+B", Qt::Key_B, kAlt, XK_b, Outcome::recorded, 11, 0x0800, u"⌥B"},
        {"Super+B", Qt::Key_B, kSuper, XK_b, Outcome::recorded, 11, 0x1000, u"⌃B"},
        {"Shift+Ctrl+C", Qt::Key_C, kShift | kCtrl, XK_C, Outcome::recorded, 8, 0x0300, u"⇧⌘C"},
        {"all four", Qt::Key_V, kCtrl | kAlt | kShift | kSuper, XK_V, Outcome::recorded, 9, 0x1B00, u"⌃⌥⇧⌘V"},
        {"without a keysym", Qt::Key_V, kCtrl | kAlt, 0, Outcome::recorded, 9, 0x0900, u"⌥⌘V"},
        // Shift's symbol is shown, the key it is typed on stored.
        {"Shift+Ctrl+1", Qt::Key_Exclam, kShift | kCtrl, XK_exclam, Outcome::recorded, 0x12, 0x0300, u"⇧⌘!"},
        {"keypad 1", Qt::Key_1, kCtrl | Qt::KeypadModifier, XK_KP_1, Outcome::recorded, 0x53, 0x0100, u"⌘1"},
        {"Ctrl+Space", Qt::Key_Space, kCtrl, XK_space, Outcome::recorded, 0x31, 0x0100, u"⌘ "},
        // Keys that type nothing add nothing; control characters come as they are.
        {"Ctrl+F5", Qt::Key_F5, kCtrl, XK_F5, Outcome::recorded, 0x60, 0x0100, u"⌘"},
        {"Alt+Left", Qt::Key_Left, kAlt, XK_Left, Outcome::recorded, 0x7B, 0x0800, u"⌥"},
        {"Ctrl+Return", Qt::Key_Return, kCtrl, XK_Return, Outcome::recorded, 0x24, 0x0100, u"⌘\r"},
        {"Ctrl+Escape", Qt::Key_Escape, kCtrl, XK_Escape, Outcome::recorded, 53, 0x0100, u"⌘\x1b"},
        {"Alt+Shift+Escape", Qt::Key_Escape, kAlt | kShift, XK_Escape, Outcome::recorded, 53, 0x0A00, u"⌥⇧\x1b"},
        {"Super+Escape", Qt::Key_Escape, kSuper, XK_Escape, Outcome::recorded, 53, 0x1000, u"⌃\x1b"},
        // Escape without Ctrl, Alt or Super ends the recording.
        {"Escape", Qt::Key_Escape, {}, XK_Escape, Outcome::cancel, 0, 0, u""},
        {"Shift+Escape", Qt::Key_Escape, kShift, XK_Escape, Outcome::cancel, 0, 0, u""},
        // Shift is no shortcut modifier.
        {"V", Qt::Key_V, {}, XK_v, Outcome::beep, 0, 0, u""},
        {"Shift+V", Qt::Key_V, kShift, XK_V, Outcome::beep, 0, 0, u""},
        {"F5", Qt::Key_F5, {}, XK_F5, Outcome::beep, 0, 0, u""},
        // A key outside the table could never be registered.
        {"Ctrl+Print", Qt::Key_Print, kCtrl, XK_Print, Outcome::beep, 0, 0, u""},
        {"Ctrl+Cyrillic", 0x041C, kCtrl, 0x06ED, Outcome::beep, 0, 0, u""},
        {"Ctrl+keypad End", Qt::Key_End, kCtrl | Qt::KeypadModifier, XK_KP_End, Outcome::beep, 0, 0, u""},
        // A modifier on its own waits for its key.
        {"Ctrl down", Qt::Key_Control, kCtrl, XK_Control_L, Outcome::ignored, 0, 0, u""},
        {"Super down", Qt::Key_Super_L, kSuper, XK_Super_L, Outcome::ignored, 0, 0, u""},
        {"Shift down", Qt::Key_Shift, kShift, XK_Shift_L, Outcome::ignored, 0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keysym goes in as the native virtual key, where Qt puts it on X11. No text is
        // passed, so the display string has to come from the key itself.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, c.keysym, 0);
        const ShortcutRecorder::Decision decision = ShortcutRecorder::interpret(event);
        EXPECT_EQ(decision.outcome, c.outcome);
        // Only a recorded decision carries a shortcut worth comparing; the zeros and empty strings
        // in the other rows are fillers.
        if (c.outcome != Outcome::recorded)
            continue;
        EXPECT_EQ(decision.shortcut.keyCode, c.keyCode);
        EXPECT_EQ(decision.shortcut.modifiers, c.mask);
        EXPECT_EQ(decision.shortcut.displayString, QString::fromUtf16(c.display));
    }
}

// A window that counts the key presses it is given (QTest presses the modifiers first).
class KeyWindow : public QWindow {
public:
    int presses = 0;
    int modifierPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Sorted by the recorder's own rule: only a lone modifier is ignored, so keys that would
        // beep or cancel count as ordinary presses. Ctrl+Alt+B adds one to presses and two to
        // modifierPresses.
        ++(ShortcutRecorder::interpret(*event).outcome == ShortcutRecorder::Outcome::ignored ? modifierPresses : presses);
        event->accept();
    }
};

// Holds an idle recorder whose services only count their calls, next to a shown window that
// receives whatever keys the recorder lets through.
class ShortcutRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The callbacks are matched by position: beep, suspend the shortcuts, resume them. The
        // last two are left empty.
        recorder = std::make_unique<ShortcutRecorder>(ShortcutRecorder::Services{
            [this] { ++beeps; },
            [this] {
                ++suspends;
                // Noted at the moment of suspending, so a test can tell whether the key monitor
                // was installed before or after it.
                suspendedMonitors = InputMonitor::shared().localMonitorCount();
            },
            [this] { ++resumes; },
            {},
            {},
        });
        recorder->setShortcutText(QStringLiteral("⌥⌘V"));
    }
    // Sends a press without a release. Modifiers are pressed first as keys of their own, so one
    // call can deliver several events.
    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyPress(&window, static_cast<Qt::Key>(key), modifiers);
    }

    KeyWindow window;
    std::unique_ptr<ShortcutRecorder> recorder;
    int beeps = 0;
    int suspends = 0;
    int resumes = 0;
    std::size_t suspendedMonitors = 0;
};

// Follows one recording from the click to the result, then checks that the window gets its keys
// back.
TEST_F(ShortcutRecordingTest, ChangeRecordsOneCombinationSwallowingEveryKey)
{
    QSignalSpy recorded(recorder.get(), &ShortcutRecorder::shortcutRecorded);
    EXPECT_EQ(recorder->labelText(), QStringLiteral("⌥⌘V"));
    EXPECT_EQ(recorder->buttonText(), QStringLiteral("Change..."));

    recorder->buttonClicked();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Recording..."));
    EXPECT_EQ(recorder->buttonText(), QStringLiteral("Cancel"));
    EXPECT_EQ(suspends, 1);
    EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 1U);

    // Keys that make no shortcut beep (modifiers alone do not) and never reach the window.
    press(Qt::Key_A);
    press(Qt::Key_A, kShift);
    press(Qt::Key_Control, kCtrl);
    press(Qt::Key_Return);
    // The three are A, Shift+A and Return. Ctrl alone, and the Shift pressed ahead of A, stay
    // silent.
    EXPECT_EQ(beeps, 3);
    // Both counters are summed because lone modifiers have to be swallowed as well, although they
    // do not beep.
    EXPECT_EQ(window.presses + window.modifierPresses, 0);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorded.count(), 0);

    // The new combination is reported while still recording, then recording ends.
    bool recordingWhenReported = false;
    // The slot runs directly inside the emit, so it sees the state at that moment; after press
    // returns, the recording is already over.
    QObject::connect(recorder.get(), &ShortcutRecorder::shortcutRecorded, recorder.get(),
            [&] { recordingWhenReported = recorder->isRecording(); });
    press(Qt::Key_B, kCtrl | kAlt);
    // Stops here if nothing was reported, since reading the first entry of an empty spy would be
    // out of range.
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded.at(0).at(0).toUInt(), 11U);
    // Ctrl 0x0100 and Alt 0x0800 combined.
    EXPECT_EQ(recorded.at(0).at(1).toUInt(), 0x0900U);
    EXPECT_EQ(recorded.at(0).at(2).toString(), QStringLiteral("⌥⌘B"));
    EXPECT_TRUE(recordingWhenReported);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 0U);
    EXPECT_EQ(window.presses, 0);

    // Idle again: keys go to the window as usual.
    press(Qt::Key_B, kCtrl | kAlt);
    // Only B counts here; the Ctrl and Alt sent before it go to modifierPresses.
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(recorded.count(), 1);
}

TEST_F(ShortcutRecordingTest, EscapeCancelAndLeavingEndTheRecordingWithNothingRecorded)
{
    QSignalSpy recorded(recorder.get(), &ShortcutRecorder::shortcutRecorded);
    // One way to end a recording. All of them run on the same recorder, so each round also shows
    // that it can start again after the previous ending.
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"Escape", [&] { press(Qt::Key_Escape); }},
        {"Shift+Escape", [&] { press(Qt::Key_Escape, kShift); }},
        {"Cancel", [&] { recorder->buttonClicked(); }},
        {"gone from the screen", [&] { recorder->disappeared(); }},
    };
    int rounds = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The same button starts and cancels: this click starts the recording, and in the Cancel
        // round a second one ends it.
        recorder->buttonClicked();
        ASSERT_TRUE(recorder->isRecording());
        ending.end();
        ++rounds;
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(recorder->labelText(), QStringLiteral("⌥⌘V"));
        EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 0U);
        // The counters run on across the rounds, so comparing with rounds proves exactly one
        // suspend and one resume for each recording. After the third ending both stand at 3.
        EXPECT_EQ(suspends, rounds);
        EXPECT_EQ(resumes, rounds);
    }
    EXPECT_EQ(recorded.count(), 0);
    // The Escape that ends a recording is neither a wrong key nor one for the window, so it does
    // not beep and is swallowed.
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(window.presses, 0);
    // Nothing is being recorded now, so this must not resume again, or suspends and resumes would
    // no longer pair up.
    recorder->disappeared();
    EXPECT_EQ(resumes, rounds) << "stopping twice resumes once";
}

TEST_F(ShortcutRecordingTest, ARecorderDestroyedWhileRecordingGivesBackTheKeysAndTheShortcuts)
{
    recorder->startRecording();
    // A second start during a recording changes nothing. A second suspend would be left without
    // its resume, as the recording ends only once.
    recorder->startRecording();
    EXPECT_EQ(suspends, 1);
    EXPECT_EQ(suspendedMonitors, 0U) << "the grabs go before the keys are watched";
    // Destroying the recorder has to end the recording by itself: a monitor left behind would go
    // on swallowing keys, and the shortcuts would stay suspended.
    recorder.reset();
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 0U);
    press(Qt::Key_B, kCtrl);
    // Ctrl+B would have been recorded a moment ago; now it reaches the window.
    EXPECT_EQ(window.presses, 1);
}

} // namespace
