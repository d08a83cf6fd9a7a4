// The onboarding's model: pages, completion, the slides' entrances and buttons, and the
// permissions page's re-reads, all on a virtual clock.
#include "OnboardingTestSupport.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"

#include <QEasingCurve>
#include <QPointF>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

class OnboardingModelTest : public OnboardingFixture {};

TEST_F(OnboardingModelTest, NextPageWalksToTheLastPageAndDotsGoAnywhere)
{
    auto model = makeModel();
    QSignalSpy pages(model.get(), &OnboardingViewModel::currentPageChanged);
    for (int expected : {1, 2, 3, 4, 4, 4}) {
        model->nextPage();
        EXPECT_EQ(model->currentPage(), expected);
    }
    EXPECT_EQ(pages.count(), 4);

    // The dots set any page, back or forward; the page on screen changes nothing.
    model->setCurrentPage(1);
    model->setCurrentPage(1);
    EXPECT_EQ(pages.count(), 5);
    model->setCurrentPage(7);
    EXPECT_EQ(model->currentPage(), 4);
    model->setCurrentPage(-2);
    EXPECT_EQ(model->currentPage(), 0);
}

TEST_F(OnboardingModelTest, CompletionRecordsThenSavesThenEnablesLoginThenHandsOver)
{
    for (const bool launchAtLoginBefore : {false, true}) {
        SCOPED_TRACE(launchAtLoginBefore ? "launch at login already on" : "launch at login off");
        resetDefaults();
        AppSettings settings;
        settings.launchAtLogin = launchAtLoginBefore;
        SettingsRepository::shared().save(settings);
        // A trailing space still decodes; a save would drop it.
        UserDefaults::standard().setData(SettingsRepository::key(),
                                         *UserDefaults::standard().data(SettingsRepository::key()) + ' ');

        QStringList steps;
        auto model = makeModel([&](bool enabled) {
            const bool flag = UserDefaults::standard().boolean(OnboardingViewModel::completedKey).value_or(false);
            steps << QStringLiteral("setLaunchAtLogin(%1) flag=%2 stored=%3")
                         .arg(enabled)
                         .arg(flag)
                         .arg(SettingsRepository::shared().load().launchAtLogin);
            return true;
        });
        model->onComplete = [&] { steps << QStringLiteral("onComplete"); };
        model->completeOnboarding();

        EXPECT_EQ(steps, (QStringList{QStringLiteral("setLaunchAtLogin(1) flag=1 stored=1"), QStringLiteral("onComplete")}));
        const bool saved = !UserDefaults::standard().data(SettingsRepository::key())->endsWith(' ');
        EXPECT_EQ(saved, !launchAtLoginBefore);
        EXPECT_TRUE(model->isCompleted());
    }
}

TEST_F(OnboardingModelTest, CompletionHappensOnceWhicheverWayOutIsTaken)
{
    int enables = 0;
    int handovers = 0;
    int hotkeyPosts = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(Notifications::hotkeyFired, &observer,
                                                    [&](const Notification&) { ++hotkeyPosts; });
    auto model = makeModel([&](bool) { ++enables; return true; });
    model->onComplete = [&] { ++handovers; };
    model->setCurrentPage(4);
    model->appeared();
    scheduler.advanceBy(3s);

    // Two presses of "Open Pastrelo" within 0.15 s, then the close button.
    model->finalSlide()->pressButton();
    scheduler.advanceBy(50ms);
    model->finalSlide()->pressButton();
    scheduler.advanceBy(99ms);
    EXPECT_EQ(handovers, 0);
    scheduler.advanceBy(1ms);
    EXPECT_EQ(handovers, 1);
    scheduler.advanceBy(1s);
    model->completeOnboarding();
    EXPECT_EQ(handovers, 1);
    EXPECT_EQ(enables, 1);
    // The panel is opened by the hand-over alone: a hot-key toggle would close it again.
    EXPECT_EQ(hotkeyPosts, 0);
}

TEST_F(OnboardingModelTest, CompletionWithoutACallbackStillRecordsIt)
{
    auto model = makeModel();
    model->completeOnboarding();
    EXPECT_EQ(UserDefaults::standard().boolean(OnboardingViewModel::completedKey), true);
    EXPECT_TRUE(SettingsRepository::shared().load().launchAtLogin);
}

TEST_F(OnboardingModelTest, EachSlideEntersOnceWhenItsPageIsFirstReached)
{
    auto model = makeModel();
    OnboardingSlide* first = model->firstSlide();
    model->appeared();
    // Only the first slide, which shows, starts; the others keep their starting look.
    for (int page = 1; page < 5; ++page)
        EXPECT_FALSE(model->slide(page)->hasAnimated()) << page;
    EXPECT_TRUE(first->hasAnimated());
    scheduler.advanceTo(99ms);
    EXPECT_EQ(first->look()->value(QStringLiteral("iconScale")), 0.96);
    scheduler.advanceTo(100ms);
    EXPECT_EQ(first->look()->value(QStringLiteral("iconScale")), 1);
    EXPECT_EQ(first->look()->motion(QStringLiteral("iconScale")), Motion::spring(0.6, 0.8));
    EXPECT_EQ(first->look()->value(QStringLiteral("titleOpacity")), 0);
    scheduler.advanceTo(600ms);
    EXPECT_EQ(first->look()->value(QStringLiteral("titleOpacity")), 1);
    EXPECT_EQ(first->look()->motion(QStringLiteral("titleOffset")), Motion::easeOut(0.6));
    scheduler.advanceTo(3s);
    EXPECT_EQ(first->look()->value(QStringLiteral("buttonScale")), 1);

    // A dot straight to the last page runs its entrance; the pages passed over stay as they are.
    model->setCurrentPage(4);
    EXPECT_TRUE(model->finalSlide()->hasAnimated());
    EXPECT_FALSE(model->permissionsSlide()->hasAnimated());
    EXPECT_FALSE(model->secondSlide()->hasAnimated());
    scheduler.advanceBy(3s);

    // Going back and forth replays nothing (what is pending is the permissions' polling).
    const std::size_t pending = scheduler.pending();
    model->setCurrentPage(0);
    model->setCurrentPage(4);
    EXPECT_EQ(scheduler.pending(), pending);
    model->setCurrentPage(1);
    EXPECT_TRUE(model->secondSlide()->hasAnimated());
    scheduler.advanceBy(450ms);
    const AnimatedLook* second = model->secondSlide()->look();
    EXPECT_EQ(second->value(QStringLiteral("feature0Opacity")), 1);
    EXPECT_EQ(second->value(QStringLiteral("feature1Opacity")), 0); // 0.1 s after the one above
    EXPECT_EQ(second->value(QStringLiteral("mockupScale")), 1);
}

TEST_F(OnboardingModelTest, WithReducedMotionEverySlideShowsItsFinalLookAtOnce)
{
    auto model = makeModel({}, /*reduceMotion=*/true);
    model->appeared();
    for (int page = 1; page < 5; ++page)
        model->setCurrentPage(page);
    EXPECT_EQ(scheduler.pending(), 1u); // only the permissions polling
    for (int page = 0; page < 5; ++page) {
        const AnimatedLook* look = model->slide(page)->look();
        SCOPED_TRACE(page);
        for (const QString& name : look->names()) {
            SCOPED_TRACE(name.toStdString());
            if (name.endsWith(QLatin1String("Opacity")) || name.endsWith(QLatin1String("Scale"))) {
                EXPECT_EQ(look->value(name), 1);
            } else if (name.endsWith(QLatin1String("Offset")) || name.endsWith(QLatin1String("Y"))) {
                EXPECT_EQ(look->value(name), 0);
            }
            EXPECT_EQ(look->motion(name), Motion::none());
        }
    }
}

TEST_F(OnboardingModelTest, KeyCapsDipOneAfterAnotherInReadingOrder)
{
    auto model = makeModel();
    model->setCurrentPage(2);
    const AnimatedLook* look = model->thirdSlide()->look();
    const auto y = [&](const char* cap) { return look->value(QString::fromLatin1(cap) + QStringLiteral("Y")); };
    // Ctrl (the stored command) is read first, then Alt (option), then V.
    struct Moment {
        std::chrono::milliseconds at;
        double cmd, option, v;
    };
    for (const Moment& m : {Moment{1150ms, 0, 0, 0}, Moment{1250ms, 4, 0, 0}, Moment{1350ms, 0, 4, 0},
                            Moment{1450ms, 0, 0, 4}, Moment{1550ms, 0, 0, 0}}) {
        scheduler.advanceTo(m.at);
        SCOPED_TRACE(m.at.count());
        EXPECT_EQ(y("option"), m.option);
        EXPECT_EQ(y("cmd"), m.cmd);
        EXPECT_EQ(y("v"), m.v);
    }
    EXPECT_EQ(look->motion(QStringLiteral("vScale")), Motion::easeOut(0.2));
    EXPECT_EQ(look->value(QStringLiteral("buttonOpacity")), 0);
    scheduler.advanceTo(2100ms);
    EXPECT_EQ(look->value(QStringLiteral("buttonOpacity")), 1);
}

TEST_F(OnboardingModelTest, ButtonFeedbackPressBeatsHoverAndEveryPressMovesOnce)
{
    auto model = makeModel();
    model->appeared();
    scheduler.advanceBy(3s);
    OnboardingSlide* slide = model->firstSlide();
    const auto scale = [&] { return slide->look()->value(QStringLiteral("buttonScale")); };

    slide->setButtonHovered(true);
    EXPECT_EQ(scale(), 1.02);
    EXPECT_EQ(slide->look()->value(QStringLiteral("buttonHover")), 1);
    EXPECT_EQ(slide->look()->motion(QStringLiteral("buttonScale")), Motion::spring(0.2, 0.7));

    slide->pressButton();
    EXPECT_EQ(scale(), 0.98);
    EXPECT_EQ(slide->look()->motion(QStringLiteral("buttonScale")), Motion::spring(0.3, 0.7));
    scheduler.advanceBy(50ms);
    slide->pressButton();
    scheduler.advanceBy(99ms);
    EXPECT_EQ(model->currentPage(), 0);
    scheduler.advanceBy(1ms);
    EXPECT_EQ(model->currentPage(), 1);
    // The first press's end ends the feedback; the second press still moves on in its turn.
    EXPECT_FALSE(slide->isPressingButton());
    scheduler.advanceBy(50ms);
    EXPECT_EQ(model->currentPage(), 2);
    // The release is not animated.
    EXPECT_EQ(scale(), 1.02);
    EXPECT_EQ(slide->look()->motion(QStringLiteral("buttonScale")), Motion::none());
    slide->setButtonHovered(false);
    EXPECT_EQ(scale(), 1);
}

TEST_F(OnboardingModelTest, PollingWritesEveryReadingButPublishesOnlyChanges)
{
    auto model = makeModel();
    OnboardingPermissionsSlide* slide = model->permissionsSlide();
    QSignalSpy published(slide, &OnboardingPermissionsSlide::permissionsChanged);
    model->appeared();
    const int readsAtStart = platform.accessibilityReads;
    scheduler.advanceBy(1200ms);
    EXPECT_EQ(platform.accessibilityReads - readsAtStart, 3);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(activations, 0);

    // Someone else's write is corrected at the next reading, the slide itself unmoved.
    manager.setAccessibilityGranted(true);
    scheduler.advanceBy(400ms);
    EXPECT_FALSE(manager.isAccessibilityGranted());
    EXPECT_EQ(published.count(), 0);

    // Granted in the system's settings while another page shows: within 0.4 s.
    platform.accessibility = true;
    scheduler.advanceBy(399ms);
    EXPECT_FALSE(slide->isAccessibilityTrusted());
    scheduler.advanceBy(1ms);
    EXPECT_TRUE(slide->isAccessibilityTrusted());
    EXPECT_TRUE(manager.isAccessibilityGranted());
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(slide->look()->value(QStringLiteral("accessibilityGranted")), 1);
    EXPECT_EQ(slide->look()->motion(QStringLiteral("accessibilityGranted")), Motion::spring(0.4, 0.8));
    scheduler.advanceBy(2000ms);
    EXPECT_EQ(published.count(), 1);

    // Revoked: shown off again, without bringing the program forward.
    platform.accessibility = false;
    slide->applicationBecameActive();
    EXPECT_FALSE(slide->isAccessibilityTrusted());
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(activations, 1);
}

TEST_F(OnboardingModelTest, TheButtonsAndSkipLinkFollowThePermissions)
{
    struct Case {
        bool accessibility, screenRecording;
        const char* continueTitle;
        const char* skipTitle;
        bool showsSkip;
    };
    const Case cases[] = {
        {false, false, "Continue", "Skip for now (you can enable anytime in Settings)", true},
        {true, false, "Continue", "Skip remaining optional permissions", true},
        {false, true, "Continue", "Skip remaining optional permissions", true},
        {true, true, "Next", "Skip remaining optional permissions", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.continueTitle) + " " + c.skipTitle);
        platform.accessibility = c.accessibility;
        platform.screenRecording = c.screenRecording;
        auto model = makeModel();
        OnboardingPermissionsSlide* slide = model->permissionsSlide();
        EXPECT_EQ(slide->continueTitle(), QString::fromUtf8(c.continueTitle));
        EXPECT_EQ(slide->skipTitle(), QString::fromUtf8(c.skipTitle));
        EXPECT_EQ(slide->showsSkip(), c.showsSkip);
        EXPECT_EQ(slide->look()->value(QStringLiteral("continueGranted")), c.accessibility || c.screenRecording ? 1 : 0);
        slide->setButtonHovered(true);
        EXPECT_EQ(slide->look()->value(QStringLiteral("continueShadow")), c.accessibility || c.screenRecording ? 1 : 0);
    }
}

TEST_F(OnboardingModelTest, AGrantAsksTheSystemAndLooksAgainFourTimes)
{
    auto model = makeModel();
    OnboardingPermissionsSlide* slide = model->permissionsSlide();
    AppSettings settings = SettingsRepository::shared().load();
    settings.assistiveAutoInsert = false;
    SettingsRepository::shared().save(settings);

    // Without the polling, only the delayed checks read.
    slide->grantAccessibility();
    EXPECT_EQ(platform.prompts, 1);
    EXPECT_TRUE(SettingsRepository::shared().load().assistiveAutoInsert); // refused or not
    const int before = platform.accessibilityReads;
    scheduler.advanceTo(300ms);
    slide->grantScreenRecording();
    EXPECT_EQ(platform.screenRequests, 1);
    platform.screenRecording = true;
    for (const auto& [at, reads] : {std::pair{499ms, 1}, {500ms, 3}, {1000ms, 5}, {1300ms, 6}, {2000ms, 7}, {2300ms, 8}}) {
        scheduler.advanceTo(at);
        EXPECT_EQ(platform.accessibilityReads - before, reads) << at.count();
    }
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_TRUE(slide->isScreenRecordingTrusted());
    EXPECT_EQ(activations, 1); // the change, not each later unchanged reading
}

TEST_F(OnboardingModelTest, ContinueAndSkipLeadToTheLastPage)
{
    auto model = makeModel();
    model->setCurrentPage(3);
    EXPECT_TRUE(model->permissionsSlide()->hasAnimated());
    scheduler.runAll();
    OnboardingPermissionsSlide* slide = model->permissionsSlide();
    const int reads = platform.accessibilityReads;
    slide->pressButton();
    EXPECT_EQ(platform.accessibilityReads, reads + 1);
    EXPECT_EQ(slide->look()->value(QStringLiteral("labelScale")), 0.96);
    EXPECT_EQ(slide->look()->value(QStringLiteral("buttonScale")), 1); // the entrance's, untouched
    scheduler.advanceBy(119ms);
    EXPECT_EQ(model->currentPage(), 3);
    scheduler.advanceBy(1ms);
    EXPECT_EQ(model->currentPage(), 4);

    // Reaching page 3 again reads the permissions again without replaying the entrance.
    const std::size_t pending = scheduler.pending();
    model->setCurrentPage(3);
    EXPECT_EQ(platform.accessibilityReads, reads + 2);
    EXPECT_EQ(scheduler.pending(), pending);
    slide->skip();
    EXPECT_EQ(model->currentPage(), 4);
}

TEST_F(OnboardingModelTest, NothingRunsAfterTheWindowHasGone)
{
    auto model = makeModel();
    model->appeared();
    model->permissionsSlide()->grantAccessibility();
    model->firstSlide()->pressButton();
    EXPECT_GT(scheduler.pending(), 0u);
    model.reset();
    const int reads = platform.accessibilityReads;
    scheduler.runAll();
    EXPECT_EQ(platform.accessibilityReads, reads);
}

TEST(OnboardingMotion, SpringsSettleOnTheirTargetAndCurvesFollowThem)
{
    struct Case {
        Motion motion;
        int durationMs;
    };
    const Case cases[] = {
        {Motion::none(), 0},
        {Motion::easeOut(0.6), 600},
        {Motion::easeIn(0.1), 100},
        {Motion::spring(0.6, 0.8), 886},
        {Motion::spring(0.2, 0.7), 329},
        {Motion::spring(0.4, 1.0), 590},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durationMs);
        EXPECT_NEAR(c.motion.durationMs(), c.durationMs, 2);
        const QVariantList bezier = c.motion.bezierCurve();
        ASSERT_EQ(bezier.size() % 6, 0);
        ASSERT_LE(bezier.size(), 60); // more segments than Qt 6.4's easing can hold corrupt memory
        QEasingCurve curve(QEasingCurve::BezierSpline);
        for (qsizetype i = 0; i < bezier.size(); i += 6)
            curve.addCubicBezierSegment({bezier[i].toDouble(), bezier[i + 1].toDouble()},
                                        {bezier[i + 2].toDouble(), bezier[i + 3].toDouble()},
                                        {bezier[i + 4].toDouble(), bezier[i + 5].toDouble()});
        EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
        if (c.motion.kind != Motion::Kind::spring)
            continue;
        // The drawn curve is the spring's own path, overshoot included.
        double peak = 0;
        for (int step = 0; step <= 100; ++step) {
            const double x = step / 100.0;
            const double t = x * c.motion.durationMs() / 1000.0;
            const double expected = Motion::springPosition(c.motion.response, c.motion.damping, t);
            EXPECT_NEAR(curve.valueForProgress(x), expected, 0.01) << x;
            peak = std::max(peak, curve.valueForProgress(x));
        }
        EXPECT_EQ(peak > 1.001, c.motion.damping < 1.0);
    }
}

} // namespace
