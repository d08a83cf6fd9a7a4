// The Shortcuts pane on the test display with the program's real hot keys: while a recorder
// records, the grabs are gone and a real press of a combination in use reaches it instead of
// firing; a combination that another client holds is stored and reported.
#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Features/QmlModule.h"
#include "Platform/HotKeyCenter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Platform/X11GrabHelperProcess.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;

namespace {

// Each test gets its own pane window but works on the process-wide settings, hot key manager and
// notification center. SetUp therefore brings them to a known state, default settings with three
// grabs held, and TearDown lets the grabs go before the next test.
class ShortcutsPaneX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp here and the test body does not run, but GoogleTest still calls
        // TearDown, which therefore repeats this check.
        if (!HotKeyCenter::shared().isAvailable())
            GTEST_SKIP() << "needs the X11 test display";
        defaultsPath = test::makeTempDir(QStringLiteral("x11pane")) + QStringLiteral("/defaults.json");
        // The shared defaults move to a temporary file before the first save, and
        // openShortcutInFile later reads that file directly. The default record is saved before
        // the hot keys are registered, so that the grabs and the pane start from the same three
        // shortcuts.
        UserDefaults::resetStandard(defaultsPath);
        SettingsRepository::shared().save(AppSettings{});
        GlobalHotkeyManager::shared().registerHotkeys();
        ASSERT_EQ(GlobalHotkeyManager::shared().registeredCount(), 3U);
        // Counts a fired hot key without looking at which one it was, so a test has to know which
        // presses it has sent before it compares the number.
        NotificationCenter::defaultCenter().addObserver(Notifications::hotkeyFired, &context,
                                                        [this](const Notification&) { ++panelHotkeys; });

        QmlModule::install(engine);
        // The view borrows the engine and does not own it, so the view has to be destroyed first.
        // TearDown does this, and the order of the members at the end of the class would too.
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(560, 300);
        view->setSource(QUrl(QStringLiteral("qrc:/Pastrelo/Features/Settings/ShortcutsSettingsView.qml")));
        // A qrc file loads synchronously, so the status is final here. value(0) gives an empty
        // error instead of failing when the list is empty.
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        view->show();
        view->requestActivate();
        // The window system answers the activation later. Without the wait, a real press from
        // xdotool could be sent before the pane is able to receive it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override
    {
        // The window goes first, while the engine, the hot keys and the settings it was built on
        // are still in place.
        view.reset();
        if (HotKeyCenter::shared().isAvailable())
            GlobalHotkeyManager::shared().unregister();
        UserDefaults::resetStandard(QString());
    }

    QQuickItem* item(const QString& name) const { return test::findItem(view->rootObject(), name); }
    // The item must exist, since the result of the search is used without a check.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // Clicks the centre of the item, mapped to the window: an item 80 wide and 24 high is hit at
    // its own point (40, 12). The ASSERT returns from this helper only, so the calling test goes
    // on after a missing item.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << qPrintable(name);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    static AppShortcut storedOpenShortcut() { return SettingsRepository::shared().load().quickClipboardShortcut; }
    // The open shortcut as the settings file on disk holds it.
    QJsonObject openShortcutInFile() const
    {
        // The file has two layers: under the repository's key lies an object whose data is the
        // settings record as base64 text, and that text decodes to JSON again. A missing file or
        // key ends in an empty object, whose keyCode reads as 0 and so differs from the 11 a test
        // expects.
        QFile file(defaultsPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonValue wrapped = QJsonDocument::fromJson(file.readAll()).object().value(SettingsRepository::key());
        const QByteArray record = QByteArray::fromBase64(wrapped.toObject().value(QLatin1String("data")).toString().toLatin1());
        return QJsonDocument::fromJson(record).object().value(QLatin1String("quickClipboardShortcut")).toObject();
    }

    QString defaultsPath;

    QObject context;
    // GoogleTest builds a new fixture for each test, so the count starts at 0 each time.
    int panelHotkeys = 0;
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
};

} // namespace

TEST_F(ShortcutsPaneX11Test, ACombinationInUseReachesTheRecorderAndIsGrabbedAgainAfter)
{
    GlobalHotkeyManager& hotkeys = GlobalHotkeyManager::shared();
    // The click takes effect before it returns, so the row's text and the released grabs are
    // checked without a wait.
    click(QStringLiteral("quickClipboardShortcutButton"));
    ASSERT_EQ(text(QStringLiteral("quickClipboardShortcutText")), QStringLiteral("Recording..."));
    EXPECT_EQ(hotkeys.registeredCount(), 0U);

    // Ctrl+Alt+V is the panel's own shortcut: recorded, not fired.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
    // The press comes from another process through the X server and is seen once events are
    // processed. The row leaving "Recording..." is the sign that it has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("quickClipboardShortcutText")) != QStringLiteral("Recording..."); }));
    EXPECT_EQ(text(QStringLiteral("quickClipboardShortcutText")), QStringLiteral("Ctrl+Alt+V"));
    // The combination recorded is the one the row already had, so the stored shortcut still equals
    // the default.
    EXPECT_EQ(storedOpenShortcut(), AppSettings().quickClipboardShortcut);
    EXPECT_EQ(hotkeys.registeredCount(), 3U);
    // The condition is never met, so this waits the full 250 ms. Without that time a hot key fired
    // by the recorded press could still be on its way, and the zero below would prove nothing.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(250));
    EXPECT_EQ(panelHotkeys, 0);

    // Grabbed again: the next press opens the panel.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return panelHotkeys == 1; }));

    // Cancel gives the grabs back as well.
    click(QStringLiteral("screenCaptureShortcutButton"));
    EXPECT_EQ(hotkeys.registeredCount(), 0U);
    // A second click on the button of the recording row cancels; the old text and all three grabs
    // are back as soon as it returns.
    click(QStringLiteral("screenCaptureShortcutButton"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Ctrl+Alt+C"));
    EXPECT_EQ(hotkeys.registeredCount(), 3U);
}

TEST_F(ShortcutsPaneX11Test, ACombinationAnotherClientHoldsIsStoredShownAndReported)
{
    test::X11GrabHelperProcess other;
    // The other client must hold the combination before the pane tries to register it. The answer
    // "grabbed" confirms that; otherwise the registration would succeed and there would be no
    // refusal to test.
    ASSERT_EQ(other.start(QStringLiteral("b"), QStringLiteral("ca")), QStringLiteral("grabbed"));

    // Both captures start before the recording, so the one warning and the one notice expected
    // below are all that this refusal produces.
    ScopedLogCapture log;
    test::ScopedNoticeCapture notices;
    click(QStringLiteral("quickClipboardShortcutButton"));
    // A real press of the combination the other client holds: the recorder's keyboard grab
    // takes it before that client's grab can.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("quickClipboardShortcutText")) != QStringLiteral("Recording..."); }));
    EXPECT_EQ(other.pressCount(), 0);
    // ID 1 is the Quick Clipboard shortcut. X error 10 is BadAccess, which XGrabKey causes when
    // another client has already grabbed the same key with the same modifiers.
    EXPECT_EQ(log.printed(), QStringList{QStringLiteral("WARNING: Failed to register hotkey with ID 1. It is likely "
                                                        "already in use by another app. X error code: 10")});
    // Shown as refused, and the user told which one, once.
    EXPECT_TRUE(item(QStringLiteral("quickClipboardShortcut"))->property("refused").toBool());
    EXPECT_FALSE(item(QStringLiteral("screenCaptureShortcut"))->property("refused").toBool());
    QQuickItem* problem = item(QStringLiteral("shortcutProblemText"));
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(),
              QStringLiteral("Ctrl+Alt+B (Quick Clipboard) is used by another program and does nothing here. "
                             "Record another combination."));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().front().message.startsWith(QStringLiteral("Ctrl+Alt+B (Quick Clipboard) is already used")))
        << notices.notices().front().message.toStdString();
    click(QStringLiteral("quickClipboardShortcutButton"));
    // This press goes straight to the window, not through the X server, and is handled before
    // keyClick returns. Recording the same refused combination again must not raise a second
    // notice.
    QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(notices.count(), 1);
    // Keeps a picture of the refused state to look at. The result of the save is not checked, so
    // it cannot fail the test.
    view->grabWindow().save(test::artifactPath(QStringLiteral("settings-shortcuts-refused.png")));
    // The refused combination is stored all the same. 0x0900 is 0x0800 for ⌥ plus 0x0100 for ⌘,
    // the pair this desktop shows as Ctrl+Alt, and 11 is the stored key code of B.
    EXPECT_EQ(storedOpenShortcut(), (AppShortcut{11, 0x0900, QStringLiteral("⌥⌘B")}));
    // Shown as this desktop writes it; the file keeps the recorded glyphs, as settings files always have.
    EXPECT_EQ(text(QStringLiteral("quickClipboardShortcutText")), QStringLiteral("Ctrl+Alt+B"));
    const QJsonObject inFile = openShortcutInFile();
    EXPECT_EQ(inFile.value(QLatin1String("keyCode")).toInt(), 11);
    EXPECT_EQ(inFile.value(QLatin1String("modifiers")).toInt(), 0x0900);
    EXPECT_EQ(inFile.value(QLatin1String("displayString")).toString(), QStringLiteral("⌥⌘B"));
    // Three shortcuts less the refused one.
    EXPECT_EQ(GlobalHotkeyManager::shared().registeredCount(), 2U);

    // Once the other program lets go, recording the same combination again registers it.
    other.stop();
    // Drops the earlier warnings, so that the check below covers the new registration alone.
    log.clear();
    click(QStringLiteral("quickClipboardShortcutButton"));
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}), 0);
    // Waits on the count and not on the text: it is 0 while the row records and reaches 3 once the
    // formerly refused shortcut is grabbed with the others.
    ASSERT_TRUE(test::waitUntil([&] { return GlobalHotkeyManager::shared().registeredCount() == 3U; }));
    EXPECT_TRUE(log.printed().isEmpty()) << log.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(item(QStringLiteral("quickClipboardShortcut"))->property("refused").toBool());
    EXPECT_FALSE(item(QStringLiteral("shortcutProblemText"))->isVisible());
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}), 0);
    // The earlier presses of this test went to the recorder, so this is the first to fire a hot
    // key and the count becomes 1.
    EXPECT_TRUE(test::waitUntil([&] { return panelHotkeys == 1; }));
}

// Recording on one row the combination another row has is refused and said, never taken.
TEST_F(ShortcutsPaneX11Test, ACombinationAnotherOfTheShortcutsHasIsRefusedAndSaid)
{
    // The file as SetUp saved it. Comparing its bytes later shows that the refused combination was
    // not written, which the text of the row alone could not show.
    const QByteArray before = test::readFile(defaultsPath);
    click(QStringLiteral("quickClipboardShortcutButton"));
    // Ctrl+Alt+C is the default of the screen capture row. Its grab is released during the
    // recording, so the press reaches this recorder and can be refused there.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("quickClipboardShortcutText")) != QStringLiteral("Recording..."); }));
    EXPECT_EQ(text(QStringLiteral("quickClipboardShortcutText")), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(test::readFile(defaultsPath), before);
    QQuickItem* problem = item(QStringLiteral("shortcutProblemText"));
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(),
              QStringLiteral("Ctrl+Alt+C is already the shortcut for Smart Screen Capture. Choose another combination."));
    // Both still work.
    EXPECT_EQ(GlobalHotkeyManager::shared().registeredCount(), 3U);
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return panelHotkeys == 1; }));

    // The old refusal goes once another row records, and stays gone after its Escape.
    click(QStringLiteral("screenCaptureShortcutButton"));
    // Starting to record on another row clears the message at once, before a key is pressed.
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Recording..."));
    EXPECT_FALSE(problem->isVisible()) << problem->property("text").toString().toStdString();
    // Escape ends the recording and the row returns to its old text; the earlier message must not
    // come back with it.
    ASSERT_EQ(test::runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("screenCaptureShortcutText")) == QStringLiteral("Ctrl+Alt+C"); }));
    EXPECT_FALSE(problem->isVisible());
}
