// The delegate driven in-process, on the offscreen platform: the panel's states and their
// transitions, the preview, the settings and onboarding windows, start-up and shutdown.

#include "App/AppDelegate.h"
#include "App/ClipboardPanel.h"
#include "App/HostWindow.h"
#include "App/PanelGeometry.h"
#include "App/StatusItem.h"
#include "App/StatusMenu.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/DatabaseStartup.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/Storage/FileStorage.h"
#include "Features/Onboarding/OnboardingViewModel.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/DeviceAuthenticator.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using pastrelo::test::makeTempDir;
using pastrelo::test::waitUntil;

namespace {

// A prompt that stays open until the test answers it.
class PendingAuthenticator : public DeviceAuthenticator {
public:
    // The callback stays here until a test calls it, so the caller's request remains open across
    // as many steps as the test needs.
    std::vector<Callback> pending;
    // Says yes without touching the error string, so that a request goes on to evaluate and ends
    // up in pending instead of failing early.
    bool canEvaluate(QString*) const override { return true; }
    void evaluate(const QString&, Callback callback) override { pending.push_back(std::move(callback)); }
};

// Describes an application in front from two values. The window number is derived from the
// process, so 4242 gives window 42420, and the identifier doubles as the visible name.
RunningApplication app(qint64 pid, const QString& id)
{
    RunningApplication a;
    a.processIdentifier = pid;
    a.window = static_cast<std::uint32_t>(pid * 10);
    a.bundleIdentifier = id;
    a.localizedName = id;
    return a;
}

// Loads, changes one field and saves, so the other settings keep their values. It touches the
// stored settings only: an existing panel takes the new size when it is next opened or when
// applyWindowSize is called.
void saveShape(WindowShape shape)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.windowShape = shape;
    SettingsRepository::shared().save(settings);
}

// Drives a delegate that is built but not launched: applicationDidFinishLaunching is not called,
// so windows appear only when a test asks for them. The pointer and the application in front come
// from members of the fixture, which a test changes between calls.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new defaults file in a new folder for each test, put in place before the delegate
        // exists, so that sizes and flags saved by one test do not reach the next.
        UserDefaults::resetStandard(makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json"));
        delegate = std::make_unique<AppDelegate>();
        // Both providers read the member at the moment they are called, so assigning cursor or
        // frontmost is enough to change what the delegate sees next.
        delegate->setCursorPositionProvider([this] { return cursor; });
        delegate->setFrontmostApplicationProvider([this] { return frontmost; });
        // The tests compute their expected positions against this same area, so they hold whatever
        // size the platform gives its screen.
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override
    {
        // The delegate goes first, because its destruction may leave objects queued with
        // deleteLater. No event loop runs between tests, so the queued deletions are carried out
        // by hand on the next line.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<AppDelegate> delegate;
    QPoint cursor{50, 20};
    // Empty means that no application is in front, which is a case of its own for previousApp.
    std::optional<RunningApplication> frontmost;
    QRect screen;
};

} // namespace

TEST(StatusMenu, TitlesOrderAndKeyEquivalentsRebuiltEachTime)
{
    QMenu menu;
    std::vector<StatusMenu::Action> chosen;
    // Filled twice with the same menu: appending would leave twelve actions, rebuilding leaves
    // six.
    for (int round = 0; round < 2; ++round)
        StatusMenu::populate(menu, [&](StatusMenu::Action a) { chosen.push_back(a); });
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 6); // rebuilt, not appended to
    // An empty title marks the place of a separator. The loop below uses that for the separator
    // check as well as for the text.
    const QStringList titles{QStringLiteral("Open Pastrelo"), QString(), QStringLiteral("Settings..."),
                             QStringLiteral("Check for Updates..."), QString(), QStringLiteral("Quit Pastrelo")};
    // Compared in the portable form, which does not change with the platform or the language,
    // unlike the form shown to the user.
    const QStringList keys{QString(), QString(), QStringLiteral("Ctrl+,"), QStringLiteral("Ctrl+U"), QString(),
                           QStringLiteral("Ctrl+Q")};
    for (qsizetype i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->isSeparator(), titles[i].isEmpty()) << i;
        EXPECT_EQ(actions[i]->text(), titles[i]) << i;
        EXPECT_EQ(actions[i]->shortcut().toString(QKeySequence::PortableText), keys[i]) << i;
    }
    // The separators are triggered too. Six triggers must give exactly four choices, so a
    // separator reports nothing, and no handler from the first round is still attached to report a
    // choice twice.
    for (QAction* action : actions)
        action->trigger();
    EXPECT_EQ(chosen, (std::vector{StatusMenu::Action::openMainWindow, StatusMenu::Action::openSettings,
                                   StatusMenu::Action::checkForUpdates, StatusMenu::Action::terminate}));
}

// The observer samples the panel while the notification is being delivered, since by the time
// openMainWindow returns it is visible. At that moment the window must already exist and be
// placed, yet still be hidden.
TEST_F(AppDelegateTest, OpeningPlacesThePanelBesideThePointerAndAnnouncesItFirst)
{
    EXPECT_EQ(AppDelegate::shared(), delegate.get());
    // Starts as true, the wrong answer, so that an observer that was not called cannot pass the
    // check for a hidden panel.
    bool visibleAtAnnouncement = true;
    QPoint positionAtAnnouncement;
    int announcements = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(AppDelegate::windowWillOpenNotification, &context,
                                                    [&](const Notification&) {
        ++announcements;
        visibleAtAnnouncement = delegate->window()->isVisible();
        positionAtAnnouncement = delegate->window()->position();
    });

    delegate->openMainWindow();
    ClipboardPanel* panel = delegate->window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->hasRoot());
    EXPECT_TRUE(panel->inherits("pastrelo::ClipboardPanel")); // how the privacy manager knows it
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(visibleAtAnnouncement);
    // The expected origin comes from PanelGeometry itself. What is tested here is that the
    // delegate passes it the pointer, the default size of 420 by 560 and the screen, not the
    // arithmetic.
    const QPoint expected = PanelGeometry::originNearCursor(cursor, {420, 560}, screen);
    EXPECT_EQ(positionAtAnnouncement, expected);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(expected, QSize(420, 560)));
    EXPECT_TRUE(panel->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The opened panel takes the keyboard. The appearance preview sets this flag, and the tests
    // tell the two states apart by it.
    EXPECT_FALSE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Built once: a later opening reuses the panel and its root, at the pointer's new place.
    // A close request from the window manager only hides it.
    QQuickItem* root = panel->rootObject();
    // close() takes the same path as a request from the window manager. Qt destroys the native
    // window when such a request is accepted, so the handle still being there afterwards shows
    // that it was turned into a hide.
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_NE(panel->handle(), nullptr);
    // Moved while the panel is hidden, so that the second opening has to ask for the pointer again
    // and cannot reuse the first position.
    cursor = {300, 10};
    delegate->openMainWindow();
    EXPECT_EQ(delegate->window(), panel);
    EXPECT_EQ(panel->rootObject(), root);
    EXPECT_EQ(panel->position(), PanelGeometry::originNearCursor(cursor, {420, 560}, screen));
}

// The size is read from the settings at each opening, so a shape saved while the panel was hidden
// takes effect without a call to applyWindowSize.
TEST_F(AppDelegateTest, OpeningResizesToTheSettingsKeepingTheTopEdge)
{
    delegate->openMainWindow();
    delegate->closeMainWindow();
    saveShape(WindowShape::broad);
    const QSize broad = SettingsRepository::shared().load().effectiveWindowSize();
    // A precondition: if the broad shape had the default size, the last check would pass without
    // any resize.
    ASSERT_NE(broad, QSize(420, 560));
    delegate->openMainWindow();
    EXPECT_EQ(delegate->window()->size(), broad);
}

TEST_F(AppDelegateTest, RemembersTheLastOtherApplicationInFront)
{
    // Set before the opening, because the application in front has to be noted while it is still
    // the other one and not the panel.
    frontmost = app(4242, QStringLiteral("org.example.Editor"));
    delegate->openMainWindow();
    ASSERT_TRUE(delegate->previousApp().has_value());
    EXPECT_EQ(delegate->previousApp()->bundleIdentifier, QStringLiteral("org.example.Editor"));

    // Opening over our own window, or with nothing in front, keeps it.
    frontmost = app(QCoreApplication::applicationPid(), QStringLiteral("pastrelo"));
    // Toggles come in pairs here: with the panel open, the first puts it away and the second opens
    // it again over whatever frontmost now reports. This time it reports our own process, which
    // must not replace the editor.
    delegate->toggleWindow();
    delegate->toggleWindow();
    frontmost.reset();
    delegate->toggleWindow();
    delegate->toggleWindow();
    EXPECT_EQ(delegate->previousApp()->bundleIdentifier, QStringLiteral("org.example.Editor"));

    // Another process in front does replace the remembered one, so the value follows the latest
    // foreign application and is not fixed at the first.
    frontmost = app(77, QStringLiteral("org.example.Terminal"));
    delegate->toggleWindow();
    delegate->toggleWindow();
    EXPECT_EQ(delegate->previousApp()->processIdentifier, 77);
}

// Walks toggleWindow through its cases: a hidden panel opens, a visible one with the focus hides,
// a visible one without the focus comes forward, and a preview turns into the real panel.
TEST_F(AppDelegateTest, ToggleHidesTheOpenPanelAndOpensThePreviewForReal)
{
    delegate->toggleWindow();
    ASSERT_TRUE(delegate->window()->isVisible());
    // The wait matters: toggling a visible panel that is not active brings it forward, so without
    // the focus the next call would not hide it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->window()));
    delegate->toggleWindow();
    EXPECT_FALSE(delegate->window()->isVisible());

    // A panel shown without the focus (kept behind another window by the window manager) is
    // brought forward.
    QWindow other;
    // A second window takes the focus away, which sets up the state of being visible but behind.
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Shown directly and not through the delegate, because openMainWindow would also ask for the
    // focus.
    delegate->window()->show();
    // Checks the set-up: if the panel were active here, the toggle below would rightly hide it and
    // the test would be about another case.
    ASSERT_FALSE(delegate->window()->isActive());
    delegate->toggleWindow();
    EXPECT_TRUE(delegate->window()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->window()));
    delegate->toggleWindow();
    EXPECT_FALSE(delegate->window()->isVisible());

    // The preview is shown in the same window object as the panel. What differs is the flag in the
    // delegate and the refusal of the focus.
    delegate->showAppearancePreview();
    EXPECT_TRUE(delegate->isSettingsPreviewActive());
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_TRUE(delegate->window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // One toggle ends the preview without hiding the window: the flag is cleared, the focus is
    // accepted again and the panel moves to the pointer. Hiding it would make the user press the
    // shortcut twice.
    delegate->toggleWindow();
    EXPECT_FALSE(delegate->isSettingsPreviewActive());
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_FALSE(delegate->window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(delegate->window()->position(), PanelGeometry::originNearCursor(cursor, {420, 560}, screen));
}

// While the prompt is open, the panel the user is acting on must stay. The test tries the ways of
// closing it one after another, then answers the prompt and shows that an ordinary close works
// again.
TEST_F(AppDelegateTest, NothingHidesThePanelWhileAnAuthenticationPromptRuns)
{
    // The privacy manager takes ownership, so a plain pointer is kept to reach the stored
    // callback. It may be used until the authenticator is replaced at the end of the test.
    auto owned = std::make_unique<PendingAuthenticator>();
    PendingAuthenticator* prompt = owned.get();
    PrivacyManager& privacy = PrivacyManager::shared();
    privacy.setAuthenticator(std::move(owned));
    // Delayed work runs at once, so the state after the answer can be checked on the next line
    // without waiting for a timer.
    privacy.setScheduler([](std::chrono::milliseconds, QObject*, std::function<void()> work) { work(); });

    delegate->openMainWindow();
    ClipboardPanel* panel = delegate->window();
    bool answered = false;
    // evaluate merely stores the callback, so this returns with the prompt still open and answered
    // still false.
    privacy.authenticateUser(QStringLiteral("paste sensitive clipboard content"), [&](bool) { answered = true; });
    ASSERT_TRUE(privacy.isAuthenticating());

    delegate->closeMainWindow();
    delegate->toggleWindow();                                     // the hot key
    // Has to lie outside the panel's frame. A point inside would be ignored for that reason alone
    // and would say nothing about the prompt.
    cursor = {790, 590};
    delegate->handleClickOutside();                               // a click elsewhere
    Q_EMIT panel->resignedKey();                                  // losing the focus
    panel->close();                                               // the window manager's close
    NotificationCenter::defaultCenter().post(Notifications::captureHotkeyFired);
    EXPECT_TRUE(panel->isVisible());

    // The preview flag is left alone as well.
    delegate->showAppearancePreview();
    // With the preview on, a refused close must change nothing at all. Clearing the flag while the
    // window stays would leave a preview that the delegate treats as the real panel.
    delegate->closeMainWindow();
    EXPECT_TRUE(delegate->isSettingsPreviewActive());

    // Checked before the callback is used: front() on an empty vector is undefined.
    ASSERT_EQ(prompt->pending.size(), 1u);
    // Answers the prompt. The stored callback runs in place, so the completion and the end of the
    // authenticating state are visible right after it.
    prompt->pending.front()(AuthenticationResult::success());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(privacy.isAuthenticating());
    // The same call that was refused above now hides the panel and clears the flag, so it was the
    // prompt that held it back.
    delegate->closeMainWindow();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(delegate->isSettingsPreviewActive());
    // The manager is shared by the tests in this process, so the test's authenticator is taken out
    // again. The prompt pointer is not to be used after this.
    privacy.setAuthenticator(nullptr);
}

TEST_F(AppDelegateTest, CloseBeforeThePanelExistsOnlyClearsThePreviewFlag)
{
    // Called twice with no panel built: closing must neither create one nor use a null window, and
    // repeating it changes nothing.
    delegate->closeMainWindow();
    delegate->closeMainWindow();
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_FALSE(delegate->isSettingsPreviewActive());
}

// handleClickOutside takes no position. It compares the pointer from the provider with the panel's
// frame, so the test sets cursor before the calls that depend on it.
TEST_F(AppDelegateTest, AClickOutsideTheFrameHidesThePanelButNotThePreview)
{
    delegate->openMainWindow();
    ClipboardPanel* panel = delegate->window();
    cursor = panel->frameGeometry().center();
    delegate->handleClickOutside();
    EXPECT_TRUE(panel->isVisible());
    // QRect's bottomRight is the last pixel inside the rectangle: for one at (0, 0) of 420 by 560
    // it is (419, 559). Adding (1, 1) gives (420, 560), the nearest diagonal point that is
    // outside.
    cursor = panel->frameGeometry().bottomRight() + QPoint(1, 1);
    delegate->handleClickOutside();
    EXPECT_FALSE(panel->isVisible());

    delegate->showAppearancePreview();
    // The call that hid the panel a moment ago leaves it alone while the preview flag is set. The
    // preview is there to be looked at while the user clicks elsewhere.
    delegate->handleClickOutside();
    EXPECT_TRUE(panel->isVisible());
    // Losing the focus is ignored by the preview too.
    Q_EMIT panel->resignedKey();
    EXPECT_TRUE(panel->isVisible());
}

// The counterpart of resizing at the next opening: applyWindowSize acts on the hidden panel
// straight away, but must not bring it up.
TEST_F(AppDelegateTest, SizeChangeResizesAHiddenPanelKeepingItsTopWithoutShowingIt)
{
    delegate->openMainWindow();
    delegate->closeMainWindow();
    const QRect before = delegate->window()->geometry();
    saveShape(WindowShape::broad);
    const QSize broad = SettingsRepository::shared().load().effectiveWindowSize();
    delegate->applyWindowSize();
    const QRect after = delegate->window()->geometry();
    EXPECT_EQ(after.size(), broad);
    // The old top left corner is the starting point, and it is moved only as far as the new size
    // needs to fit on the screen. Comparing with the unclamped corner would fail wherever the
    // broad shape does not fit there.
    EXPECT_EQ(after.topLeft(), PanelGeometry::clampedOrigin(before.topLeft(), broad, screen));
    EXPECT_FALSE(delegate->window()->isVisible());
}

// Follows the settings window through its life with the panel: one instance that is reused, hidden
// when the panel opens, accompanied by the preview when the size changes, and released when it is
// closed.
TEST_F(AppDelegateTest, SettingsWindowIsOneWindowHiddenByThePanelAndPreviewedBeside)
{
    delegate->openSettings();
    HostWindow* settings = delegate->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->hasRoot());
    EXPECT_EQ(settings->size(), QSize(750, 600));
    EXPECT_EQ(settings->minimumSize(), QSize(700, 500));
    // A second request while the window is open must bring up the same one, since two settings
    // windows would show and save the same values side by side.
    delegate->openSettings();
    EXPECT_EQ(delegate->settingsWindow(), settings);

    // The panel hides the settings window but keeps it for the next "Settings...".
    delegate->openMainWindow();
    // Hidden and not closed: the pointer stays valid here, unlike after the close at the end of
    // this test.
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(delegate->settingsWindow(), settings);
    delegate->openSettings();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(delegate->window()->isVisible()); // opening the settings put the panel away

    // A size change while the settings show starts the preview beside them; it follows them.
    settings->setPosition(40, 30);
    // The same call that silently resized a hidden panel starts the preview here, because the
    // settings window is visible.
    delegate->applyWindowSize();
    ClipboardPanel* panel = delegate->window();
    EXPECT_TRUE(delegate->isSettingsPreviewActive());
    EXPECT_TRUE(panel->isVisible());
    // Taken from the screen the settings window is on, since the preview is placed beside that
    // window and not near the pointer.
    const QRect settingsScreen = settings->screen()->availableGeometry();
    EXPECT_EQ(panel->position(), PanelGeometry::previewOrigin(settings->frameGeometry(), panel->size(), settingsScreen));
    EXPECT_TRUE(panel->flags() & Qt::WindowDoesNotAcceptFocus);
    // Where it has to cover the settings window (a small screen), the clicks there are theirs.
    {
        // The panel is put over the settings window by hand for this block and goes back
        // afterwards, so that the check on following the window starts from the right place.
        const QPoint savedPosition = panel->position();
        // Overlaps the two by a known offset. A click at (30, 40) in the panel then lies at (300 +
        // 30, 100 + 40) = (330, 140) in the settings window, which is the position expected below.
        panel->setPosition(settings->position() + QPoint(300, 100));
        // Records the presses that arrive at the settings window, in its own coordinates.
        struct Presses : QObject {
            QList<QPointF> at;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::MouseButtonPress)
                    at.append(static_cast<QMouseEvent*>(event)->position());
                // False lets the event continue to the window, so watching it does not change how
                // it is handled.
                return false;
            }
        } presses;
        settings->installEventFilter(&presses);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, 40));
        settings->removeEventFilter(&presses);
        ASSERT_EQ(presses.at.size(), 1);
        EXPECT_EQ(presses.at.first(), QPointF(330, 140));
        // The panel's own content did not act on the click: it still shows the tab it started
        // with.
        EXPECT_EQ(panel->rootObject()->property("selectedTabName").toString(), QStringLiteral("clipboard"));
        panel->setPosition(savedPosition);
    }
    // The preview may follow on a later turn of the event loop, so the position is polled and not
    // checked at once. The expected origin is computed anew in each round from where the settings
    // window is.
    settings->setPosition(10, 20);
    EXPECT_TRUE(waitUntil([&] {
        return panel->position() == PanelGeometry::previewOrigin(settings->frameGeometry(), panel->size(), settingsScreen);
    }));

    // Closing the settings window ends the preview and forgets the window.
    settings->close();
    EXPECT_FALSE(delegate->isSettingsPreviewActive());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    delegate->openSettings();
    EXPECT_NE(delegate->settingsWindow(), nullptr);
}

// "Settings..." brings the window back on the pane it showed: on the Appearance pane, with the
// preview beside it again.
TEST_F(AppDelegateTest, TheAppearancePaneShowsThePreviewAgainWhenTheSettingsComeBack)
{
    delegate->openSettings();
    HostWindow* settings = delegate->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // The click below needs a window that is on screen and laid out, otherwise the entry could
    // still have no size or place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // Searches the visual tree depth first by object name and gives null when nothing matches. It
    // is a std::function because the lambda calls itself and needs a name to do so.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("sidebar.Appearance"))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem* entry = find(settings->rootObject());
    ASSERT_NE(entry, nullptr);
    // The middle of the entry is mapped to scene coordinates, which are the window's own, because
    // mouseClick expects a point in the window. An item 200 wide and 30 high is hit at its own
    // (100, 15).
    QTest::mouseClick(settings, Qt::LeftButton, {}, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    EXPECT_TRUE(delegate->isSettingsPreviewActive());
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());

    delegate->openMainWindow(); // hides the settings window, and the preview with it
    EXPECT_FALSE(delegate->isSettingsPreviewActive());
    // Nothing is clicked this time. The kept window still has the Appearance pane chosen, and that
    // alone has to bring the preview back.
    delegate->openSettings();
    EXPECT_TRUE(delegate->isSettingsPreviewActive());
    EXPECT_TRUE(delegate->window()->isVisible());
}

// The window manager's close (its button, Alt+F4) is the close button's: the onboarding is
// completed, its window and model (with the permissions' polling) go, and the panel opens.
TEST_F(AppDelegateTest, AWindowManagerCloseCompletesTheOnboarding)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.launchAtLogin = false;
    SettingsRepository::shared().save(settings);
    delegate->openOnboardingWindow();
    HostWindow* window = delegate->onboardingWindow();
    ASSERT_NE(window, nullptr);
    // A QPointer turns null when the object is destroyed, which a plain pointer could not show. It
    // is taken before the close, since the delegate gives up the model during it.
    const QPointer<OnboardingViewModel> model(delegate->onboardingViewModel());

    window->close();
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("hasCompletedOnboarding")), true);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());
    // The model may be released with deleteLater, and no event loop runs here, so the pending
    // deletions are carried out before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull());
}

TEST_F(AppDelegateTest, CompletingOnboardingClosesItSwitchesToAccessoryAndOpensThePanel)
{
    AppSettings settings = SettingsRepository::shared().load();
    // Switched off first, because the setting is on by default. That it reads as on after the
    // completion is then the work of completeOnboarding.
    settings.launchAtLogin = false;
    SettingsRepository::shared().save(settings);
    // Starts from accessory, so the change to regular below is known to come from opening the
    // window.
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::accessory);

    delegate->openOnboardingWindow();
    HostWindow* window = delegate->onboardingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::regular);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->hasRoot());
    EXPECT_EQ(window->size(), QSize(740, 640));
    OnboardingViewModel* model = delegate->onboardingViewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_EQ(model->totalPages(), 5);
    delegate->openOnboardingWindow();
    EXPECT_EQ(delegate->onboardingWindow(), window);

    // After this call neither window nor model may be used: the delegate drops both, and the
    // remaining checks ask it afresh.
    model->completeOnboarding();
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("hasCompletedOnboarding")), true);
    EXPECT_TRUE(SettingsRepository::shared().load().launchAtLogin);
    // This delegate was built without replaced services, so launch at login really acts and leaves
    // its folder under the configuration home.
    EXPECT_TRUE(QFile::exists(Paths::configHome() + QStringLiteral("/autostart")));
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::accessory);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    EXPECT_EQ(delegate->onboardingViewModel(), nullptr);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(AppDelegateTest, StatusItemFollowsTheSetting)
{
    delegate->updateMenuBarIcon(true);
    StatusItem* item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->usesOwnIcon()); // our SVG, not the theme's fallback
    // Repeating the current state must keep the same item. Making a new one would take the icon
    // away and put it back.
    delegate->updateMenuBarIcon(true);
    EXPECT_EQ(delegate->statusItem(), item);
    delegate->updateMenuBarIcon(false);
    EXPECT_EQ(delegate->statusItem(), nullptr);

    // A click first hides the panel, then builds the menu.
    delegate->openMainWindow();
    delegate->updateMenuBarIcon(true);
    // The signal is emitted directly, so the test does not depend on the platform having a tray to
    // click in.
    Q_EMIT delegate->statusItem()->clicked();
    EXPECT_FALSE(delegate->window()->isVisible());
    EXPECT_EQ(delegate->statusItem()->menu().actions().size(), 6);
    // The click left the menu open, so it is closed here before the delegate that owns it is
    // destroyed.
    delegate->statusItem()->menu().close();
}

namespace {

// Replaces the delegate's effects on the system with notes in a list, so that tests can check
// which ones ran and in what order. The functions it hands out keep a pointer to this object,
// which therefore has to outlive the delegate using them.
struct ServiceCalls {
    QStringList calls;
    // Read anew at each question, so a test can switch it while the delegate is running.
    bool panelShortcutHeld = false;
    AppDelegate::Services services()
    {
        AppDelegate::Services s;
        s.holdsPanelShortcut = [this] { return panelShortcutHeld; };
        s.registerHotkeys = [this] { calls << QStringLiteral("register"); };
        s.unregisterHotkeys = [this] { calls << QStringLiteral("unregister"); };
        // A bool is written as a number, so switching on gives "launchAtLogin 1". Returning true
        // reports success to the delegate.
        s.setLaunchAtLogin = [this](bool on) { calls << QStringLiteral("launchAtLogin %1").arg(on); return true; };
        s.startScreenCapture = [this](bool imageOnly) { calls << QStringLiteral("capture %1").arg(imageOnly); };
        s.checkForUpdates = [this] { calls << QStringLiteral("updates"); };
        s.startAutomaticUpdateChecks = [this] { calls << QStringLiteral("automatic updates"); };
        // The one service that is real as well as noted: the monitor is built on the delegate's
        // own store, so its running state can be checked after launch and after quitting.
        s.makeClipboardMonitor = [this](ClipboardStore& store) {
            calls << QStringLiteral("monitor");
            return std::make_unique<ClipboardMonitor>(store);
        };
        return s;
    }
};

// Runs the whole start-up with recorded services and a database in a folder of its own. Launching
// is left to each test, because the database file and the settings have to be prepared before it.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetStandard(makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json"));
        dataHome = makeTempDir(QStringLiteral("data"));
        // The manager asks for the folder through a function that refers to this fixture, so
        // TearDown has to replace it before the fixture is gone.
        DatabaseManager::shared().resetForTesting([this] { return dataHome; });
    }
    void TearDown() override
    {
        // The delegate is destroyed while the database manager still points at this test's folder.
        // Restoring the normal location first could let late work reach another file.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseManager::shared().resetForTesting([] { return Paths::dataHome(); });
    }
    void launch()
    {
        // The new delegate is built before the assignment destroys the old one. A test that
        // launches twice therefore resets delegate first, so that two never exist together.
        delegate = std::make_unique<AppDelegate>(calls.services());
        delegate->setFrontmostApplicationProvider([] { return std::nullopt; });
        delegate->applicationDidFinishLaunching();
    }
    QString dataHome;
    ServiceCalls calls;
    // Declared after calls, so it would be destroyed before it even without TearDown, and its
    // services refer to calls.
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(LaunchTest, FirstLaunchShowsOnboardingOnlyAndABrokenDatabaseIsLoggedOnce)
{
    // A folder where the database file should be: it cannot be opened.
    ASSERT_TRUE(QDir().mkpath(dataHome + QStringLiteral("/Pastrelo/Pastrelo.sqlite")));
    // Started before the launch, because the lines of interest are written during it.
    ScopedLogCapture log;
    launch();

    const QStringList critical = log.logged().filter(QStringLiteral("[Database] CRITICAL ERROR: Failed to initialize database: "));
    EXPECT_EQ(critical.size(), 1) << log.logged().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.logged().filter(QStringLiteral("Database initialized")).isEmpty());
    ASSERT_NE(delegate->onboardingWindow(), nullptr);
    EXPECT_TRUE(delegate->onboardingWindow()->isVisible());
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::regular);
    EXPECT_NE(delegate->statusItem(), nullptr); // showInMenuBar is on by default
    // Hot keys are registered during onboarding too; automatic update checks start last. Launch
    // at login waits for the first-run window to be completed, although the setting is on.
    EXPECT_TRUE(SettingsRepository::shared().load().launchAtLogin);
    // The whole list is compared, so this fixes the order and also shows what was not called:
    // there is no launchAtLogin entry.
    EXPECT_EQ(calls.calls, (QStringList{QStringLiteral("monitor"), QStringLiteral("register"),
                                        QStringLiteral("automatic updates")}));
    ASSERT_NE(delegate->clipboardMonitor(), nullptr);
    // The monitor runs although the database could not be opened, so copying is followed from the
    // start in any case.
    EXPECT_TRUE(delegate->clipboardMonitor()->isRunning());
    EXPECT_TRUE(delegate->hasHotkeyObserver());

    // The open-panel hot key already works.
    NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(LaunchTest, LaterLaunchOpensThePanelAndQuitUndoesTheHotKeys)
{
    // Marks the first run as done, which makes the launch go to the panel. This and the settings
    // below are stored beforehand, since the launch reads them.
    UserDefaults::standard().setBoolean(QStringLiteral("hasCompletedOnboarding"), true);
    AppSettings settings = SettingsRepository::shared().load();
    settings.showInMenuBar = false;
    settings.launchAtLogin = false;
    SettingsRepository::shared().save(settings);
    ScopedLogCapture log;
    launch();

    // The history is read on a worker; the line comes once it is all in.
    const QString loaded = QStringLiteral("[Database] Database initialized and migrated successfully. Loaded 0 items.");
    EXPECT_TRUE(waitUntil([&] { return log.logged().filter(loaded).size() == 1; }));
    EXPECT_EQ(ActivationPolicy::shared().policy(), ActivationPolicy::Policy::accessory);
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_TRUE(delegate->window()->isVisible());
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    EXPECT_EQ(delegate->statusItem(), nullptr);

    // The menu-bar switch is followed live.
    settings.showInMenuBar = true;
    // Saved before the notification is posted, because the notification carries no value here and
    // the setting has to be found in the store.
    SettingsRepository::shared().save(settings);
    NotificationCenter::defaultCenter().post(Notifications::showInMenuBarChanged);
    EXPECT_NE(delegate->statusItem(), nullptr);

    // Capture keys put the panel away, then start the capture.
    NotificationCenter::defaultCenter().post(Notifications::captureImageOnlyHotkeyFired);
    EXPECT_FALSE(delegate->window()->isVisible());
    // The 1 is the image-only argument: this key asks for a picture, where the other kind would be
    // noted as "capture 0".
    EXPECT_EQ(calls.calls.last(), QStringLiteral("capture 1"));

    // While a paste is in flight or a screen selection is up, the open shortcut does nothing:
    // the paste's keystroke would go into the panel, the panel would open under the selection.
    calls.panelShortcutHeld = true;
    // The capture above already hid the panel, so a shortcut that got through would be seen to
    // open it.
    NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
    EXPECT_FALSE(delegate->window()->isVisible());
    calls.panelShortcutHeld = false;

    // Reopening with no window showing opens the panel; with one showing it changes nothing.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows()));
    EXPECT_TRUE(delegate->window()->isVisible());
    // An opening places the panel at the pointer, so an unchanged position is a sign that the
    // second request left the window as it was.
    const QPoint where = delegate->window()->position();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(delegate->hasVisibleWindows()));
    EXPECT_EQ(delegate->window()->position(), where);

    delegate->applicationWillTerminate();
    delegate->applicationWillTerminate(); // once only
    // The order is part of the check: the monitor stops before the hot keys go, and their observer
    // goes last. After two calls there is still one entry for each step.
    EXPECT_EQ(delegate->terminationSteps(), (QStringList{QStringLiteral("clipboardMonitorStopped"),
                                                         QStringLiteral("hotkeysUnregistered"),
                                                         QStringLiteral("hotkeyObserverRemoved")}));
    EXPECT_FALSE(delegate->clipboardMonitor()->isRunning());
    // The filter looks for the text within each entry. The "register" entry does not contain
    // "unregister", so just the removals are counted.
    EXPECT_EQ(calls.calls.filter(QStringLiteral("unregister")).size(), 1);
    // The hot key no longer reaches the panel; the other observers stay.
    delegate->closeMainWindow();
    // The panel was open after the reopening, hence the close before this: only a hidden panel can
    // show that the hot key no longer opens it.
    NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
    EXPECT_FALSE(delegate->window()->isVisible());
}

// The history file cannot be opened at the start: the user is told once, and a copy made
// meanwhile waits and is written once the file opens (here, at the next opening of the panel).
// One left unwritten at quit is reported.
TEST_F(LaunchTest, CopiesWaitWhileTheHistoryCannotBeOpenedAndQuittingWithOneSaysSo)
{
    const QString databasePath = dataHome + QStringLiteral("/Pastrelo/Pastrelo.sqlite");
    // Creates a folder with the name of the database file, which SQLite cannot open as a database.
    ASSERT_TRUE(QDir().mkpath(databasePath));
    ScopedLogCapture log;
    launch();
    ASSERT_EQ(delegate->noticesShown().size(), 1);
    EXPECT_EQ(delegate->noticesShown().first().title, QStringLiteral("Clipboard history not opened"));
    EXPECT_TRUE(delegate->noticesShown().first().message.contains(databasePath));
    EXPECT_TRUE(delegate->databaseStartup()->isRetrying());

    ClipboardStore& store = delegate->clipboardStore();
    const ClipboardItem copy(QUuid::createUuid(), ClipboardType::text, QDateTime::currentDateTimeUtc(),
                             QDateTime::currentDateTimeUtc(), QStringLiteral("made while it was closed"), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    store.add(copy);
    // The copy is kept in memory and counted as pending, not dropped, although there is nowhere to
    // write it yet.
    EXPECT_EQ(store.pendingItemCount(), 1);
    // One notice covers the failed opening and the failed write that follows from it. Without such
    // grouping the user would get a message for each copy.
    EXPECT_EQ(delegate->noticesShown().size(), 1); // the same episode

    QDir(databasePath).removeRecursively();
    // Stands in for opening the panel, which is the moment at which the delegate tries the file
    // again. With the folder gone, a new file can be created at the path.
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    // Both conditions are needed: the waiting copy has to be written, and the load that follows
    // the opening has to be finished, before the counts mean anything.
    ASSERT_TRUE(waitUntil([&] { return store.pendingItemCount() == 0 && !store.isLoading(); }));
    // Read back from the database and not from the store, whose list held the copy in memory all
    // along.
    EXPECT_EQ(ClipboardRepository().fetchAll().size(), 1);
    EXPECT_FALSE(store.writeFailures().inEpisode());

    // The file goes again; a copy made now is still in memory at quit.
    DatabaseManager::shared().close();
    store.add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, QDateTime::currentDateTimeUtc(),
                            QDateTime::currentDateTimeUtc(), QStringLiteral("never written"), std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt));
    EXPECT_EQ(delegate->noticesShown().size(), 2); // a new episode
    // Leaves just the lines written while quitting, so the counts below are not affected by
    // earlier ones.
    log.clear();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(delegate->terminationSteps().contains(QStringLiteral("unsavedCopiesReported")));
    const QString said = QStringLiteral("[Database] Quitting with 1 copies that are not saved (the history file is not open); they are lost");
    EXPECT_EQ(log.logged().filter(said).size(), 1) << log.logged().join(QLatin1Char('\n')).toStdString();
    // The message has to be in the printed output as well as in the log.
    EXPECT_EQ(log.printed().filter(said).size(), 1);
    // The loss is reported as a number. The copied text itself may be private, so neither channel
    // may contain it.
    for (const QString& line : log.logged() + log.printed())
        EXPECT_FALSE(line.contains(QStringLiteral("never written"))) << line.toStdString();
}

// Damage that only reading the rows finds: the file goes aside, a new history takes its place,
// and the pictures the old one names stay, at this start and the next.
TEST_F(LaunchTest, AHistoryFoundDamagedWhileLoadingIsMovedAsideAndItsPicturesKept)
{
    const QString picture = FileStorage::imagesDirectory() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    // The history is written before the launch, through the same manager and migration, so the
    // start finds a file with the proper tables.
    DatabaseManager::shared().open();
    DatabaseMigration::migrate(DatabaseManager::shared().db());
    QList<ClipboardItem> rows;
    // Enough rows of some length that the table spreads over many pages: "row 100 " repeated 30
    // times is 240 characters. Row 0 is the image that names the picture; the others are text, one
    // second apart.
    for (int n = 0; n < 400; ++n) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(1'750'000'000 + n);
        rows.append(ClipboardItem(QUuid::createUuid(), n == 0 ? ClipboardType::image : ClipboardType::text, time, time,
                                  n == 0 ? std::nullopt : std::optional(QStringLiteral("row %1 ").arg(n).repeated(30)),
                                  n == 0 ? std::optional(picture) : std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, false, false, false, std::nullopt));
    }
    ClipboardRepository().insertAll(rows);
    const QString path = DatabaseManager::shared().databasePath();
    // The bytes below are overwritten with no connection open, so no cached page is written back
    // over the damage.
    DatabaseManager::shared().close();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the middle third, counted in pages of 4096 bytes. With 100 pages the division
        // gives 33, so bytes 135168 to 270335 are replaced. The beginning, with the file header,
        // stays intact, so the file still opens and the damage is met later.
        const qint64 pages = file.size() / 4096;
        file.seek(pages / 3 * 4096);
        file.write(QByteArray(pages / 3 * 4096, '\x5a'));
    }

    ScopedLogCapture log;
    launch();
    ASSERT_TRUE(waitUntil([&] { return !delegate->noticesShown().isEmpty() && !delegate->clipboardStore().isLoading(); }));
    ASSERT_EQ(delegate->noticesShown().size(), 1);
    EXPECT_EQ(delegate->noticesShown().first().title, QStringLiteral("Pastrelo started a new clipboard history"));
    ASSERT_EQ(delegate->databaseStartup()->movedAside().size(), 1);
    EXPECT_TRUE(QFile::exists(delegate->databaseStartup()->movedAside().first()));
    // The rows are not carried over at this start: the new history begins empty while the old file
    // lies aside.
    EXPECT_EQ(delegate->clipboardStore().count(), 0);
    EXPECT_TRUE(QFile::exists(picture));

    // Ends the first run as a quit would, the delegate before the database it uses, so that the
    // second launch has to open the file anew.
    delegate.reset();
    DatabaseManager::shared().close();
    // Cleared so that the wait below can be satisfied only by a line from the second start.
    log.clear();
    launch();
    // The next start brings over from the moved-aside file what the load could not reach.
    ASSERT_TRUE(waitUntil([&] {
        return !log.logged().filter(QStringLiteral("[Database] Finished moving the history from")).isEmpty()
            && !delegate->clipboardStore().isLoading();
    })) << log.logged().join(QLatin1Char('\n')).toStdString();
    // More than none, not 400: the rows on the overwritten pages cannot be recovered, and how many
    // those are depends on the layout of the file.
    EXPECT_GT(delegate->clipboardStore().count(), 0);
    ASSERT_EQ(delegate->noticesShown().size(), 1);
    EXPECT_EQ(delegate->noticesShown().first().title, QStringLiteral("Clipboard history restored"));
    EXPECT_TRUE(QFile::exists(picture));
}

namespace {

// Makes a text item whose times are a given number of seconds after a fixed moment, so the order
// in the list is known. The hash is computed from the text, so two items with the same text match
// although their ids differ.
ClipboardItem copyOf(const QString& text, qint64 seconds)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'750'000'000 + seconds);
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, time, time, text, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, false, false, false,
                         EncryptionService::shared().keyedContentHash(text));
}

// Gives an empty array when the file cannot be opened, so a missing file fails the comparisons
// below and does not stop the test here.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Damage that only a write meets (an index page overwritten: the open and the load read past
// it): the check confirms it, the file goes aside whole, and every listed item and the copy go
// into a fresh history. Told once.
TEST_F(LaunchTest, DamageThatOnlyAWriteMeetsMovesTheFileAsideAndKeepsEveryItem)
{
    UserDefaults::standard().setBoolean(QStringLiteral("hasCompletedOnboarding"), true);
    DatabaseManager::shared().open();
    sqlite3* db = DatabaseManager::shared().db();
    DatabaseMigration::migrate(db);
    QList<ClipboardItem> rows;
    // More than one round of writes into the fresh file.
    for (int n = 0; n < 300; ++n)
        rows.append(copyOf(QStringLiteral("строка %1 — 行 %1").arg(n), n));
    ClipboardRepository().insertAll(rows);
    // Brings what is still in the write-ahead log into the main file and empties the log.
    // Otherwise a sound copy of the index page could be read from the log and hide the damage.
    ASSERT_TRUE(Statement::exec(db, "PRAGMA wal_checkpoint(TRUNCATE);"));
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        // rootpage is the number of the page where the index begins. The two statements live in a
        // block of their own so that they are finalized before the connection is closed.
        Statement index(db, "SELECT rootpage FROM sqlite_master WHERE name = 'idx_content_hash';");
        ASSERT_EQ(index.step(), Statement::Step::row);
        root = index.columnInt64(0);
        Statement size(db, "PRAGMA page_size;");
        ASSERT_EQ(size.step(), Statement::Step::row);
        pageSize = size.columnInt64(0);
    }
    const QString path = DatabaseManager::shared().databasePath();
    DatabaseManager::shared().close();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so the page's offset is one page less than its number
        // suggests: page 5 with 4096-byte pages starts at 16384.
        file.seek((root - 1) * pageSize);
        file.write(QByteArray(pageSize, '\x5a'));
    }
    const QByteArray damaged = bytesOf(path);

    launch();
    ClipboardStore& store = delegate->clipboardStore();
    // Loading gives the full 300, because reading the rows does not need the index that was
    // overwritten.
    ASSERT_TRUE(waitUntil([&] { return store.count() == 300 && !store.isLoading(); }));
    EXPECT_TRUE(delegate->noticesShown().isEmpty()); // nothing showed so far

    // A change to a stored row, made before the new copy. It has to survive the move to the fresh
    // file, which is checked at the end.
    store.toggleFavorite(rows.at(3).id);
    // 1000 seconds is later than the last of the 300 rows, at 299, so this is the newest item.
    const ClipboardItem copy = copyOf(QStringLiteral("copied after the damage 👍🏽"), 1000);
    store.add(copy);
    ASSERT_TRUE(waitUntil([&] { return !delegate->noticesShown().isEmpty() && store.pendingItemCount() == 0; }));
    ASSERT_EQ(delegate->noticesShown().size(), 1);
    EXPECT_EQ(delegate->noticesShown().first().title, QStringLiteral("Pastrelo started a new clipboard history"));
    ASSERT_EQ(delegate->databaseStartup()->movedAside().size(), 1);
    // Moved as it was, the damaged page and all (the star's change went into it on closing).
    const QByteArray aside = bytesOf(delegate->databaseStartup()->movedAside().first());
    // Compares the same page in the moved file with the bytes written above: the file was set
    // aside without an attempt to repair it.
    EXPECT_EQ(aside.mid((root - 1) * pageSize, pageSize), QByteArray(pageSize, '\x5a'));
    EXPECT_GE(aside.size(), damaged.size());
    EXPECT_EQ(store.count(), 301);
    // The fresh database and the list in memory must agree item by item and in order, so nothing
    // was lost or written twice across the rounds.
    EXPECT_EQ(ClipboardRepository().fetchAll(), store.items());
    EXPECT_TRUE(store.item(rows.at(3).id)->isFavorite);
    EXPECT_FALSE(store.writeFailures().inEpisode());
    // quick_check returns a single row with "ok" when it finds nothing wrong, here run on the file
    // that replaced the damaged one.
    Statement check(DatabaseManager::shared().db(), "PRAGMA quick_check;");
    ASSERT_EQ(check.step(), Statement::Step::row);
    EXPECT_EQ(check.columnText(0), QStringLiteral("ok"));
}

// A copy made while the file could not be opened repeats a text the file holds: once the file
// opens there is one item for it, the stored one, moved up to the copy's time.
TEST_F(LaunchTest, ACopyMadeWhileTheFileWasClosedDoesNotDuplicateTheItemItRepeats)
{
    const QString databasePath = dataHome + QStringLiteral("/Pastrelo/Pastrelo.sqlite");
    const QString text = QStringLiteral("“the same words”, Слова, 同じ言葉");
    // Dated one second after the base time, while the repeat below is at 50, so the two times tell
    // which one the final row carries.
    const ClipboardItem stored = copyOf(text, 1);
    DatabaseManager::shared().open();
    DatabaseMigration::migrate(DatabaseManager::shared().db());
    ClipboardRepository().insert(stored);
    DatabaseManager::shared().close();
    // Out of the way for a while: a folder at its path cannot be opened.
    ASSERT_TRUE(QFile::rename(databasePath, databasePath + QStringLiteral(".away")));
    ASSERT_TRUE(QDir().mkpath(databasePath));

    launch();
    ClipboardStore& store = delegate->clipboardStore();
    // Has the same text and so the same hash, but an id of its own. While the file is closed it
    // cannot be matched with the stored row and has to wait as pending.
    const ClipboardItem copy = copyOf(text, 50);
    store.add(copy);
    EXPECT_EQ(store.pendingItemCount(), 1);

    // The folder has to go before the file comes back, since QFile::rename does not replace
    // something that already exists.
    ASSERT_TRUE(QDir(databasePath).removeRecursively());
    ASSERT_TRUE(QFile::rename(databasePath + QStringLiteral(".away"), databasePath));
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    ASSERT_TRUE(waitUntil([&] { return store.pendingItemCount() == 0 && !store.isLoading(); }));
    const QList<ClipboardItem> rows = ClipboardRepository().fetchAll();
    ASSERT_EQ(rows.size(), 1);
    // The stored id wins, so whatever refers to the old item still finds it. From the copy just
    // the time is taken, 50 in place of 1.
    EXPECT_EQ(rows.first().id, stored.id);
    EXPECT_EQ(rows.first().updatedAt, copy.updatedAt);
    EXPECT_EQ(store.items(), rows);
}
