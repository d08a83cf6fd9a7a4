// The Privacy, Accessibility, Advanced and About panes in the settings window, rendered
// offscreen: their rows and texts, what their controls do, and screenshots of each.
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/System/AppEnvironment.h"
#include "Core/Update/UpdateManager.h"
#include "Features/Settings/AboutSettingsModel.h"
#include "HeldAuthenticator.h"
#include "Platform/Paths.h"
#include "SettingsViewFixture.h"
#include "support/UrlRecorder.h"

#include <QDesktopServices>

#include <algorithm>
#include <utility>
#include <functional>

using namespace pastrelo;
using test::expectRows;
using test::findItem;
using test::saveScreenshot;

namespace {

using test::UrlRecorder;

class PanesViewTest : public test::SettingsViewTest {
protected:
    // Whatever the controls try to open stays here.
    UrlRecorder files{QStringLiteral("file")};
    UrlRecorder links{QStringLiteral("https")};

public:
    void clickSidebar(const QString& tab) { click(QStringLiteral("sidebar.") + tab); }
    QImage renderedView() { return rendered(); }
    using test::SettingsViewTest::item;

protected:
    QQuickItem* overlayItem(const QString& name) const { return findItem(view->contentItem(), name); }
    void clickInOverlay(const QString& name)
    {
        QQuickItem* target = overlayItem(name);
        ASSERT_NE(target, nullptr) << qPrintable(name);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // A closed popup's items leave the scene.
    bool shownInOverlay(const QString& name) const
    {
        QQuickItem* found = overlayItem(name);
        return found && found->isVisible();
    }
    // A text on screen anywhere in the window, tool tips included.
    bool shownWithText(const QString& text) const
    {
        std::function<bool(QQuickItem*)> search = [&](QQuickItem* node) {
            if (node->isVisible() && node->property("text").toString() == text && node->inherits("QQuickText")
                && !node->property("truncated").toBool())
                return true;
            const QList<QQuickItem*> children = node->childItems();
            return std::any_of(children.begin(), children.end(), search);
        };
        return search(view->contentItem());
    }
    bool isOn(const QString& toggle) const { return item(toggle)->property("checked").toBool(); }
};

// ---- Privacy ----------------------------------------------------------------------------------

class PrivacyPaneViewTest : public PanesViewTest {
protected:
    PrivacyPaneViewTest()
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        history = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const bool pinned : {true, false, false}) {
            const QString text = QUuid::createUuid().toString();
            history->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, pinned, !pinned, false,
                                       ContentHasher::hash(text)));
        }
        auto owned = std::make_unique<test::HeldAuthenticator>();
        device = owned.get();
        PrivacyManager::shared().setAuthenticator(std::move(owned));
    }
    // The shared manager outlives the application, and then lets its authenticator go unfreed.
    ~PrivacyPaneViewTest() override { PrivacyManager::shared().setAuthenticator(nullptr); }
    QObject* viewStore() override { return history.get(); }

    QString folder = test::makeTempDir(QStringLiteral("history"));
    DatabaseManager manager{[this] { return folder; }};
    std::unique_ptr<ClipboardStore> history;
    test::HeldAuthenticator* device = nullptr;
};

TEST_F(PrivacyPaneViewTest, SensitiveControlsWaitForTheOwnersAnswer)
{
    click(QStringLiteral("sidebar.Privacy"));
    expectRows(*this, pane(),
               {{"deleteHistory", "Delete History", "Automatically delete old clipboard items.", false},
                {"sensitiveDetection", "Sensitive Content Detection",
                 "Automatically detect passwords, credit cards, and API keys.", true},
                {"whenDetected", "When Detected",
                 "Action to take when sensitive data is found. (Protected by your password)", true},
                {"requireAuth", "Require Password",
                 "Require authentication to reveal, copy, or paste sensitive items, and to change security settings.",
                 false},
                {"clearDatabase", "Clear Database", "Permanently delete all unpinned clipboard items.", false}});
    EXPECT_EQ(item(QStringLiteral("deleteHistoryPicker"))->property("displayText").toString(), QStringLiteral("After 7 days"));
    EXPECT_EQ(item(QStringLiteral("deleteHistoryPicker"))->width(), 160);
    EXPECT_EQ(item(QStringLiteral("whenDetectedPicker"))->property("displayText").toString(), QStringLiteral("Hide"));
    EXPECT_EQ(item(QStringLiteral("whenDetectedPicker"))->width(), 190);
    EXPECT_EQ(item(QStringLiteral("clearHistoryButton"))->property("text").toString(), QStringLiteral("Clear History..."));
    saveScreenshot(rendered(), QStringLiteral("settings-privacy.png"));

    // Switching detection off asks first; meanwhile the switch shows the stored value and the
    // three sensitive rows take no clicks, while retention stays usable.
    click(QStringLiteral("sensitiveDetectionSwitch"));
    ASSERT_EQ(device->reasons, QStringList{QStringLiteral("disable sensitive content detection")});
    EXPECT_TRUE(isOn(QStringLiteral("sensitiveDetectionSwitch")));
    for (const char* row : {"sensitiveDetection", "whenDetected", "requireAuth"})
        EXPECT_FALSE(item(QLatin1String(row))->isEnabled()) << row;
    EXPECT_TRUE(item(QStringLiteral("deleteHistory"))->isEnabled());
    click(QStringLiteral("requireAuthSwitch"));
    EXPECT_EQ(device->reasons.size(), 1);
    choose(QStringLiteral("deleteHistoryPicker"), 0);
    EXPECT_EQ(stored().autoDeleteHistory, AutoDeleteHistory::never);

    device->answer(false);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("sensitiveDetection"))->isEnabled(); }));
    EXPECT_TRUE(isOn(QStringLiteral("sensitiveDetectionSwitch")));
    EXPECT_TRUE(stored().sensitiveContentDetection);
    EXPECT_TRUE(item(QStringLiteral("whenDetected"))->isVisible());

    click(QStringLiteral("sensitiveDetectionSwitch"));
    device->answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("whenDetected"))->isVisible(); }));
    EXPECT_FALSE(isOn(QStringLiteral("sensitiveDetectionSwitch")));
    EXPECT_FALSE(item(QStringLiteral("requireAuth"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("sensitiveDetection"))->property("showDivider").toBool());
    EXPECT_FALSE(stored().sensitiveContentDetection);
    EXPECT_TRUE(stored().requireAuthForSensitiveContent) << "the hidden requirement keeps its value";
    saveScreenshot(rendered(), QStringLiteral("settings-privacy-detection-off.png"));
}

TEST_F(PrivacyPaneViewTest, ClearHistoryAsksAndOnlyItsConfirmationClears)
{
    click(QStringLiteral("sidebar.Privacy"));
    click(QStringLiteral("clearHistoryButton"));
    ASSERT_TRUE(test::waitUntil([&] { return shownInOverlay(QStringLiteral("clearHistoryTitle")); }));
    EXPECT_EQ(overlayItem(QStringLiteral("clearHistoryTitle"))->property("text").toString(),
              QStringLiteral("Are you sure? This cannot be undone."));
    EXPECT_EQ(overlayItem(QStringLiteral("clearHistoryConfirm"))->property("text").toString(), QStringLiteral("Clear History"));
    saveScreenshot(rendered(), QStringLiteral("settings-privacy-clear.png"));

    clickInOverlay(QStringLiteral("clearHistoryCancel"));
    ASSERT_TRUE(test::waitUntil([&] { return !shownInOverlay(QStringLiteral("clearHistoryTitle")); }));
    EXPECT_EQ(history->count(), 3);
    EXPECT_EQ(ClipboardRepository(manager.db()).fetchAll().size(), 3);

    // Escape dismisses it too.
    click(QStringLiteral("clearHistoryButton"));
    ASSERT_TRUE(test::waitUntil([&] { return shownInOverlay(QStringLiteral("clearHistoryTitle")); }));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !shownInOverlay(QStringLiteral("clearHistoryTitle")); }));
    EXPECT_EQ(history->count(), 3);

    click(QStringLiteral("clearHistoryButton"));
    ASSERT_TRUE(test::waitUntil([&] { return shownInOverlay(QStringLiteral("clearHistoryConfirm")); }));
    clickInOverlay(QStringLiteral("clearHistoryConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return history->count() == 1; }));
    EXPECT_TRUE(history->items().front().isPinned);
    EXPECT_EQ(ClipboardRepository(manager.db()).fetchAll().size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !shownInOverlay(QStringLiteral("clearHistoryTitle")); }));
}

// ---- Accessibility ----------------------------------------------------------------------------

TEST_F(PanesViewTest, AccessibilityPaneWithoutThePermission)
{
    // Offscreen there is no X server, so no XTEST: the permission reads as not granted.
    click(QStringLiteral("sidebar.Accessibility"));
    expectRows(*this, pane(),
               {{"assistiveAutoInsert", "Assistive Auto-Insert",
                 "Automatically inserts (Ctrl+V) selected content into the active app with a single click. Designed "
                 "for users with motor impairments, tremors, arthritis, or repetitive strain injuries (RSI) who find "
                 "pressing two-key combinations physically challenging.",
                 true},
                {"accessibilityPermission", "Accessibility Permission",
                 "Required to enable assistive single-action insertion for users with physical or motor difficulty.",
                 false},
                {"voiceOver", "Orca & Screen Reader",
                 "Pastrelo includes full Orca descriptions, element traits, and accessibility labels across "
                 "clipboard history.",
                 true},
                {"reduceMotion", "Reduce Motion", "Follows the desktop's reduced-motion setting for animations and transitions.",
                 false}});
    EXPECT_TRUE(item(QStringLiteral("grantPermissionButton"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("grantPermissionButton"))->property("text").toString(), QStringLiteral("Grant Permission"));
    EXPECT_FALSE(item(QStringLiteral("authorizedLabel"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("supportedBadge"))->property("text").toString(), QStringLiteral("Supported"));
    EXPECT_EQ(item(QStringLiteral("systemLinkedBadge"))->property("text").toString(), QStringLiteral("System-Linked"));
    saveScreenshot(rendered(), QStringLiteral("settings-accessibility-not-granted.png"));

    // The auto-insert subtitle is longer than the row kit's two lines at this width: it is drawn
    // whole all the same.
    QQuickItem* subtitle = findItem(item(QStringLiteral("assistiveAutoInsert")), QStringLiteral("subtitle"));
    EXPECT_FALSE(subtitle->property("truncated").toBool());
    EXPECT_GT(subtitle->property("lineCount").toInt(), 2);

    // The same setting as General's auto-paste switch.
    click(QStringLiteral("assistiveAutoInsertSwitch"));
    EXPECT_FALSE(stored().assistiveAutoInsert);
    click(QStringLiteral("sidebar.General"));
    EXPECT_FALSE(isOn(QStringLiteral("autoPasteSwitch")));
}

// ---- Advanced ---------------------------------------------------------------------------------

TEST_F(PanesViewTest, AdvancedPaneOpensTheDatabaseFolder)
{
    click(QStringLiteral("sidebar.Advanced"));
    expectRows(*this, pane(),
               {{"databaseLocation", "Database Location", "The local path where SQLite data is stored.", false}});
    EXPECT_EQ(item(QStringLiteral("revealInFinderButton"))->property("text").toString(), QStringLiteral("Show in File Manager"));
    saveScreenshot(rendered(), QStringLiteral("settings-advanced.png"));

    // No session bus here, so no file manager to ask: the folder itself is opened.
    const QString data = Paths::dataHome() + QStringLiteral("/Pastrelo");
    ASSERT_TRUE(QDir().mkpath(data));
    click(QStringLiteral("revealInFinderButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !files.opened.isEmpty(); }));
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(data)});
    EXPECT_TRUE(links.opened.isEmpty());
}

// ---- About ------------------------------------------------------------------------------------

TEST_F(PanesViewTest, AboutPaneShowsTheBuildAndDrivesTheUpdateManager)
{
    std::vector<UpdateDialogContent> dialogs;
    UpdateManager::shared().setPresenter([&](const UpdateDialogContent& content) { dialogs.push_back(content); });
    struct RestorePresenter {
        ~RestorePresenter() { UpdateManager::shared().setPresenter(&UpdateManager::showDialog); }
    } restore;
    view->resize(750, 1000); // the whole pane in one picture
    click(QStringLiteral("sidebar.About"));
    const AppEnvironment& build = AppEnvironment::shared();
    EXPECT_EQ(item(QStringLiteral("appName"))->property("text").toString(), QStringLiteral("Pastrelo"));
    EXPECT_EQ(item(QStringLiteral("versionText"))->property("text").toString(),
              QStringLiteral("Version %1 (Build %2)").arg(build.appVersion(), build.buildNumber()));
    EXPECT_FALSE(item(QStringLiteral("footnote"))->property("text").toString().isEmpty());
    // The artwork's tile fills the 96-point frame, and its own corners round it.
    QQuickItem* frame = item(QStringLiteral("appIconFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSizeF(96, 96));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("appIcon"))->property("status").toInt() == 1; }));
    const QImage shot = rendered();
    const QPoint topLeft = frame->mapToScene(QPointF(0, 0)).toPoint();
    for (const QPoint edge : {QPoint(48, 1), QPoint(1, 48), QPoint(94, 48)})
        EXPECT_LT(qGray(shot.pixel(topLeft + edge)), 90) << "the dark tile at the frame's edge " << edge.x() << "," << edge.y();
    EXPECT_GT(qGray(shot.pixel(topLeft + QPoint(1, 1))), 150) << "a rounded corner";
    expectRows(*this, pane(),
               {{"softwareUpdates", "Software Updates", "Check for new versions of Pastrelo.", true},
                {"automaticUpdates", "Automatic Updates", "Automatically check for updates in the background.", false},
                {"website", "Website", "Visit our homepage for updates and news.", true},
                {"xTwitter", "X (Twitter)", "Follow @pastrelo on X for news and updates.", true},
                {"shareOnReddit", "Share on Reddit", "Tell others about Pastrelo on Reddit.", true},
                {"shareOnFacebook", "Share on Facebook", "Share Pastrelo with your friends.", false}});
    EXPECT_FALSE(item(QStringLiteral("rateApp"))->isVisible()) << "not installed from a store";
    EXPECT_TRUE(item(QStringLiteral("shareOnReddit"))->isVisible());
    saveScreenshot(rendered(), QStringLiteral("settings-about.png"));

    EXPECT_TRUE(isOn(QStringLiteral("automaticUpdatesSwitch")));
    click(QStringLiteral("automaticUpdatesSwitch"));
    EXPECT_FALSE(UpdateManager::shared().automaticallyChecksForUpdates());
    EXPECT_FALSE(isOn(QStringLiteral("automaticUpdatesSwitch")));

    click(QStringLiteral("checkForUpdatesButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs.front().message, QStringLiteral("Update checks are not set up."));

    click(QStringLiteral("websiteButton"));
    click(QStringLiteral("followButton"));
    click(QStringLiteral("redditButton"));
    click(QStringLiteral("facebookButton"));
    ASSERT_EQ(links.opened.size(), 4);
    EXPECT_EQ(links.opened.at(0), QUrl(AboutSettingsModel::homePage()));
    EXPECT_EQ(links.opened.at(1), QUrl(AboutSettingsModel::xProfile()));
    EXPECT_EQ(links.opened.at(2).host(), QStringLiteral("www.reddit.com"));
    EXPECT_EQ(links.opened.at(3).host(), QStringLiteral("www.facebook.com"));
}

// ---- the four panes on a dark desktop ---------------------------------------------------------

// The panes draw from the desktop's palette; a dark one (as a dark Qt theme gives) must leave
// every text readable and every control visible.
class DarkPanesViewTest : public PanesViewTest {
protected:
    void SetUp() override
    {
        const std::pair<QPalette::ColorRole, QRgb> colours[] = {
            {QPalette::Window, 0x2b2b2d},        {QPalette::WindowText, 0xf2f2f2}, {QPalette::Base, 0x1e1e20},
            {QPalette::AlternateBase, 0x333336}, {QPalette::Text, 0xf2f2f2},       {QPalette::Button, 0x3a3a3d},
            {QPalette::ButtonText, 0xf2f2f2},    {QPalette::Highlight, 0x2a82da},  {QPalette::HighlightedText, 0xffffff},
            {QPalette::ToolTipBase, 0x3a3a3d},   {QPalette::ToolTipText, 0xf2f2f2}, {QPalette::PlaceholderText, 0x8e8e93},
            {QPalette::Light, 0x4a4a4d},         {QPalette::Midlight, 0x404043},   {QPalette::Mid, 0x303033},
            {QPalette::Dark, 0x202022},          {QPalette::Shadow, 0x000000},
        };
        QPalette dark;
        for (const auto& [role, rgb] : colours)
            dark.setColor(role, QColor::fromRgb(rgb));
        QGuiApplication::setPalette(dark);
        PanesViewTest::SetUp();
    }
    void TearDown() override
    {
        PanesViewTest::TearDown();
        QGuiApplication::setPalette(m_light);
    }

private:
    QPalette m_light = QGuiApplication::palette();
};

TEST_F(DarkPanesViewTest, TheFourPanesStayReadable)
{
    view->resize(750, 1000);

    struct Case {
        const char* tab;
        const char* row; // a row whose title is checked
        const char* control; // a control that must stand out from its card
        const char* screenshot;
    };
    for (const Case& c : {Case{"Privacy", "sensitiveDetection", "clearHistoryButton", "settings-privacy-dark.png"},
                          Case{"Accessibility", "voiceOver", "grantPermissionButton", "settings-accessibility-dark.png"},
                          Case{"Advanced", "databaseLocation", "revealInFinderButton", "settings-advanced-dark.png"},
                          Case{"About", "website", "checkForUpdatesButton", "settings-about-dark.png"}}) {
        SCOPED_TRACE(c.tab);
        click(QStringLiteral("sidebar.") + QLatin1String(c.tab));
        const QImage shot = rendered();
        saveScreenshot(shot, QLatin1String(c.screenshot));

        QQuickItem* title = findItem(item(QLatin1String(c.row)), QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_GT(title->property("color").value<QColor>().lightness(), 200);
        // The pane's card behind the row is dark, the text on it light.
        const QRectF row = item(QLatin1String(c.row))->mapRectToScene(
            QRectF(QPointF(0, 0), item(QLatin1String(c.row))->size()));
        EXPECT_LT(qGray(shot.pixel(row.toRect().topLeft() + QPoint(4, 4))), 90);
        QQuickItem* control = item(QLatin1String(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        const QRect box = control->mapRectToScene(QRectF(QPointF(0, 0), control->size())).toRect();
        // Its face follows the dark palette (the prominent ones keep their tint), and its label
        // stands out from it.
        const QColor face = shot.pixel(box.left() + 4, box.top() + 4);
        EXPECT_LT(qGray(face.rgb()), 130) << qPrintable(face.name());
        int lit = 0;
        for (int x = box.left() + 2; x < box.right() - 2; ++x)
            lit += qGray(shot.pixel(x, box.center().y())) > 190;
        EXPECT_GT(lit, 3) << "its label is readable";
    }
}

// ---- the switches, on a light and on a dark desktop --------------------------------------------

// A rounded capsule, the palette's accent while on, with a round knob at the end it points to.
void expectRoundedSwitches(PanesViewTest& test, bool dark, const QString& screenshot)
{
    test.clickSidebar(QStringLiteral("General"));
    const QImage shot = test.renderedView();
    saveScreenshot(shot, screenshot);
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    };
    const auto at = [&](QQuickItem* part, qreal fx, qreal fy) {
        const QRectF r = part->mapRectToScene(QRectF(QPointF(0, 0), part->size()));
        return QColor(shot.pixel(QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint()));
    };
    QQuickItem* on = test.item(QStringLiteral("clipboardHistorySwitchTrack"));
    QQuickItem* off = test.item(QStringLiteral("launchAtLoginSwitchTrack"));
    ASSERT_TRUE(on && off);
    const QColor card = at(on, -0.3, 0.5); // beside the switch, on its row
    for (QQuickItem* track : {on, off}) {
        EXPECT_EQ(track->width(), 38);
        EXPECT_EQ(track->height(), 22);
        EXPECT_TRUE(near(at(track, 0.01, 0.03), card, 12)) << "rounded: the row shows in its corner";
    }
    EXPECT_TRUE(near(at(on, 0.25, 0.5), accent, 12)) << qPrintable(at(on, 0.25, 0.5).name());
    const QColor knobOn = at(on, 0.72, 0.5);
    const QColor knobOff = at(off, 0.28, 0.5);
    for (const QColor& knob : {knobOn, knobOff})
        EXPECT_GT(knob.lightness(), dark ? 210 : 245) << qPrintable(knob.name());
    // Off, the track is a faint tint of the row: darker on light, lighter on dark.
    const QColor trackOff = at(off, 0.75, 0.5);
    if (dark)
        EXPECT_GT(trackOff.lightness(), card.lightness() + 15) << qPrintable(trackOff.name());
    else
        EXPECT_LT(trackOff.lightness(), card.lightness() - 10) << qPrintable(trackOff.name());
    EXPECT_LT(trackOff.lightness(), 235);
}

TEST_F(PanesViewTest, SwitchesAreRoundedCapsulesOnALightDesktop)
{
    expectRoundedSwitches(*this, false, QStringLiteral("settings-switches-light.png"));
}

TEST_F(DarkPanesViewTest, SwitchesAreRoundedCapsulesOnADarkDesktop)
{
    expectRoundedSwitches(*this, true, QStringLiteral("settings-switches-dark.png"));
}

} // namespace
