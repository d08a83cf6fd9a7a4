// The settings panes' view models on a private defaults file: what each control stores, what it
// posts and calls, and that nothing happens once the pane has left the window.
#include "Features/Settings/ClipboardSettingsModel.h"
#include "Features/Settings/GeneralSettingsModel.h"
#include "Features/Settings/SettingsViewModel.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "SettingsPaneFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pastrelo;
using test::processLaterTurns;
using test::storedRecord;

namespace {

class SettingsPaneTest : public test::SettingsPaneFixture {
protected:
    void SetUp() override
    {
        SettingsPaneFixture::SetUp();
        m_observer = NotificationCenter::defaultCenter().addObserver(
            Notifications::showInMenuBarChanged, nullptr, [this](const Notification&) { ++menuBarPosts; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        SettingsPaneFixture::TearDown();
    }

    int menuBarPosts = 0;

private:
    NotificationCenter::Token m_observer = 0;
};

// The General pane's services, recording every call.
struct FakeServices {
    bool accessibilityGranted = false;
    bool loginItemEnabled = false;
    bool loginChangesFail = false;
    int accessibilityRequests = 0;
    std::vector<bool> loginChanges;
    int rebinds = 0;
    AppShortcut shortcutSeenByRebind;

    GeneralSettingsModel::Services services()
    {
        return {
            [this] { return accessibilityGranted; },
            [this] { ++accessibilityRequests; },
            [this](bool enabled) {
                loginChanges.push_back(enabled);
                if (loginChangesFail)
                    return false;
                loginItemEnabled = enabled;
                return true;
            },
            [this] { return loginItemEnabled; },
            [this] {
                ++rebinds;
                // Registration reads the stored record, as the hot-key manager does.
                shortcutSeenByRebind = SettingsRepository::shared().load().quickClipboardShortcut;
            },
        };
    }
};

// ---- the window and its sidebar -------------------------------------------------------------

TEST(SettingsTab, EightPanesInSidebarOrderWithTheirSymbolsAndColours)
{
    struct Row {
        SettingsTab tab;
        const char* title;
        const char* symbol;
        QColor colour;
        const char* view;
    };
    const Row rows[] = {
        {SettingsTab::general, "General", "gearshape.fill", QColor(0, 122, 255), "GeneralSettingsView"},
        {SettingsTab::clipboard, "Clipboard", "doc.on.clipboard.fill", QColor(255, 45, 85), "ClipboardSettingsView"},
        {SettingsTab::appearance, "Appearance", "paintpalette.fill", QColor(255, 149, 0), "AppearanceSettingsView"},
        {SettingsTab::shortcuts, "Shortcuts", "keyboard.fill", QColor(40, 205, 65), "ShortcutsSettingsView"},
        {SettingsTab::privacy, "Privacy", "lock.shield.fill", QColor(175, 82, 222), "PrivacySettingsView"},
        {SettingsTab::accessibility, "Accessibility", "figure.roll", QColor(89, 173, 196), "AccessibilitySettingsView"},
        {SettingsTab::advanced, "Advanced", "slider.horizontal.3", QColor(88, 86, 214), "AdvancedSettingsView"},
        {SettingsTab::about, "About", "info.circle.fill", QColor(142, 142, 147), "AboutSettingsView"},
    };
    const QVariantList entries = SettingsViewModel().tabs();
    ASSERT_EQ(entries.size(), 8);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(allSettingsTabs[i], row.tab);
        EXPECT_EQ(rawValue(row.tab), QLatin1String(row.title));
        EXPECT_EQ(settingsTabFromRawValue(QLatin1String(row.title)), row.tab);
        EXPECT_EQ(iconName(row.tab), QLatin1String(row.symbol));
        EXPECT_EQ(iconColor(row.tab), row.colour);
        EXPECT_NE(iconGlyph(row.tab), 0);
        EXPECT_EQ(paneSource(row.tab).toString(),
                  QStringLiteral("qrc:/Pastrelo/Features/Settings/%1.qml").arg(QLatin1String(row.view)));
        const QVariantMap entry = entries.at(static_cast<qsizetype>(i)).toMap();
        EXPECT_EQ(entry.value(QStringLiteral("title")).toString(), QLatin1String(row.title));
        EXPECT_EQ(entry.value(QStringLiteral("iconColor")).value<QColor>(), row.colour);
        EXPECT_EQ(entry.value(QStringLiteral("glyph")).toString(), QString(QChar(iconGlyph(row.tab))));
    }
    for (const char* other : {"general", "GENERAL", " General", "Settings", ""})
        EXPECT_EQ(settingsTabFromRawValue(QLatin1String(other)), std::nullopt) << other;
}

TEST(SettingsViewModel, StartsAtGeneralAndMovesWithinTheSidebar)
{
    SettingsViewModel model;
    QSignalSpy changes(&model, &SettingsViewModel::selectedTabChanged);
    EXPECT_EQ(model.selected(), SettingsTab::general);
    EXPECT_EQ(model.heading(), QStringLiteral("Pastrelo Settings"));
    EXPECT_EQ(model.paneSource(), paneSource(SettingsTab::general));

    model.setSelectedTab(4);
    EXPECT_EQ(model.selected(), SettingsTab::privacy);
    EXPECT_EQ(model.selectedTitle(), QStringLiteral("Privacy"));
    model.setSelectedTab(4);
    model.setSelectedTab(8);
    model.setSelectedTab(-1);
    EXPECT_EQ(changes.count(), 1) << "same or impossible choices change nothing";

    model.moveSelection(1);
    model.moveSelection(1);
    model.moveSelection(1);
    model.moveSelection(1);
    EXPECT_EQ(model.selected(), SettingsTab::about) << "stops at the last entry";
    model.setSelectedTab(0);
    model.moveSelection(-1);
    EXPECT_EQ(model.selected(), SettingsTab::general);
}

// ---- General pane ---------------------------------------------------------------------------

TEST_F(SettingsPaneTest, GeneralControlsEachStoreTheirOwnFieldInTheWholeRecord)
{
    struct Case {
        const char* control;
        std::function<void(GeneralSettingsModel&)> act;
        std::function<void(AppSettings&)> expect;
    };
    const std::vector<Case> cases = {
        {"Clipboard History off", [](auto& m) { m.setEnableHistory(false); }, [](auto& s) { s.enableHistory = false; }},
        {"Auto-Paste off", [](auto& m) { m.setAssistiveAutoInsert(false); }, [](auto& s) { s.assistiveAutoInsert = false; }},
        {"Launch at Login off", [](auto& m) { m.setLaunchAtLogin(false); }, [](auto& s) { s.launchAtLogin = false; }},
        {"Menu Bar off", [](auto& m) { m.setShowInMenuBar(false); }, [](auto& s) { s.showInMenuBar = false; }},
        {"Open Pastrelo shortcut",
         [](auto& m) { m.recordQuickClipboardShortcut(0x23, AppShortcut::controlMask | AppShortcut::shiftMask, QStringLiteral("⌃⇧P")); },
         [](auto& s) { s.quickClipboardShortcut = {0x23, AppShortcut::controlMask | AppShortcut::shiftMask, QStringLiteral("⌃⇧P")}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        store(storedRecord());
        FakeServices fake;
        fake.loginItemEnabled = true;
        GeneralSettingsModel model(fake.services());
        model.appeared();
        ASSERT_EQ(storedBytes(), QJsonDocument::fromJson(*storedRecord().encode()).toJson(QJsonDocument::Indented))
            << "showing the pane saves nothing";
        QSignalSpy changed(&model, &SettingsPaneModel::settingsChanged);
        c.act(model);
        AppSettings expected = storedRecord();
        c.expect(expected);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(model.settings(), expected);
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(SettingsPaneTest, AutoPasteAsksForThePermissionOnlyWhenTurnedOnWithoutIt)
{
    struct Case {
        bool granted;
        bool turnOn;
        int requests;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "granted " << c.granted << ", on " << c.turnOn);
        AppSettings start = storedRecord();
        start.assistiveAutoInsert = !c.turnOn;
        store(start);
        FakeServices fake;
        fake.accessibilityGranted = c.granted;
        GeneralSettingsModel model(fake.services());
        model.setAssistiveAutoInsert(c.turnOn);
        EXPECT_EQ(stored().assistiveAutoInsert, c.turnOn) << "stored whatever the permission";
        EXPECT_EQ(fake.accessibilityRequests, c.requests);
    }
}

TEST_F(SettingsPaneTest, LoginSwitchFollowsTheLoginItemWhenThePaneAppears)
{
    struct Case {
        const char* name;
        bool storedSetting;
        bool itemEnabled;
        bool switchShows;
        std::vector<bool> changes; // asked of the login item
        bool saved;
    };
    const Case cases[] = {
        {"enabled item, stored off", false, true, true, {true}, true},
        {"stored on, no item", true, false, false, {false}, true},
        {"both on", true, true, true, {}, false},
        {"both off", false, false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings start = storedRecord();
        start.launchAtLogin = c.storedSetting;
        store(start);
        const QByteArray before = storedBytes();
        FakeServices fake;
        fake.loginItemEnabled = c.itemEnabled;
        GeneralSettingsModel model(fake.services());
        EXPECT_EQ(model.launchAtLogin(), c.storedSetting) << "the stored setting until the pane appears";
        model.appeared();
        EXPECT_EQ(model.launchAtLogin(), c.switchShows);
        EXPECT_EQ(fake.loginChanges, c.changes);
        EXPECT_EQ(stored().launchAtLogin, c.switchShows);
        EXPECT_EQ(storedBytes() != before, c.saved);
    }
}

TEST_F(SettingsPaneTest, AFailedLoginChangeIsCorrectedOnTheNextTurn)
{
    AppSettings start = storedRecord();
    start.launchAtLogin = false;
    store(start);
    FakeServices fake;
    GeneralSettingsModel model(fake.services());
    model.appeared();
    QSignalSpy switchChanges(&model, &GeneralSettingsModel::launchAtLoginChanged);

    fake.loginChangesFail = true;
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin()) << "keeps the user's choice until the re-read";
    EXPECT_EQ(fake.loginChanges, std::vector<bool>{true});
    EXPECT_FALSE(stored().launchAtLogin);

    fake.loginChangesFail = false;
    processLaterTurns();
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_EQ(switchChanges.count(), 2);
    // The switch going back runs the change once more, for off: nothing to undo, stored off.
    EXPECT_EQ(fake.loginChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(stored().launchAtLogin);
    EXPECT_EQ(stored().theme, AppTheme::dark);
}

TEST_F(SettingsPaneTest, ALateLoginReReadChangesNothingOnceThePaneHasGone)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "pane deleted" : "pane closed");
        AppSettings start = storedRecord();
        start.launchAtLogin = false;
        store(start);
        FakeServices fake;
        fake.loginChangesFail = true;
        auto model = std::make_unique<GeneralSettingsModel>(fake.services());
        model->setLaunchAtLogin(true);
        ASSERT_EQ(fake.loginChanges.size(), 1U);

        // Another pane saves in the meantime; the gone pane must not write over it.
        AppSettings other = stored();
        other.saveImages = false;
        SettingsRepository::shared().save(other);
        const QByteArray before = storedBytes();
        fake.loginChangesFail = false; // a re-read would find the item off and switch back
        if (deleted)
            model.reset();
        else
            model->close();
        processLaterTurns();
        EXPECT_EQ(fake.loginChanges.size(), 1U);
        EXPECT_EQ(storedBytes(), before);
        if (model) {
            EXPECT_TRUE(model->launchAtLogin());
            model->setShowInMenuBar(false);
            model->setAssistiveAutoInsert(false);
            EXPECT_EQ(storedBytes(), before) << "a closed pane saves nothing";
            EXPECT_EQ(menuBarPosts, 0);
        }
    }
}

TEST_F(SettingsPaneTest, ANewOpenShortcutIsSavedBeforeTheShortcutsAreRegisteredAgain)
{
    FakeServices fake;
    GeneralSettingsModel model(fake.services());
    const AppShortcut recorded{0x31, AppShortcut::commandMask | AppShortcut::shiftMask, QStringLiteral("⇧⌘Space")};
    model.setQuickClipboardShortcut(recorded);
    EXPECT_EQ(fake.rebinds, 1);
    EXPECT_EQ(fake.shortcutSeenByRebind, recorded);
    EXPECT_EQ(model.quickClipboardShortcutText(), QStringLiteral("⇧⌘Space"));
    EXPECT_EQ(stored().screenCaptureShortcut, AppSettings().screenCaptureShortcut);
    EXPECT_EQ(stored().screenCaptureImageOnlyShortcut, AppSettings().screenCaptureImageOnlyShortcut);
}

TEST_F(SettingsPaneTest, MenuBarSwitchPostsOncePerChange)
{
    FakeServices fake;
    GeneralSettingsModel model(fake.services());
    int postsSeenWithSetting = -1;
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        Notifications::showInMenuBarChanged, &model,
        [&](const Notification&) { postsSeenWithSetting = SettingsRepository::shared().load().showInMenuBar; });
    model.setShowInMenuBar(false);
    EXPECT_EQ(menuBarPosts, 1);
    EXPECT_EQ(postsSeenWithSetting, 0) << "posted after the save";
    model.setShowInMenuBar(false);
    EXPECT_EQ(menuBarPosts, 1);
    model.setShowInMenuBar(true);
    EXPECT_EQ(menuBarPosts, 2);
    EXPECT_TRUE(stored().showInMenuBar);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SettingsPaneTest, GeneralMenusWithoutASettingShowTheirFixedChoice)
{
    EXPECT_EQ(GeneralSettingsModel::openingViewChoices(),
              (QStringList{QStringLiteral("Show clipboard history"), QStringLiteral("Show search")}));
    EXPECT_EQ(GeneralSettingsModel::openingViewIndex(), 0);
    EXPECT_EQ(GeneralSettingsModel::menuBarClickChoices(),
              (QStringList{QStringLiteral("Show recent clips"), QStringLiteral("Open settings")}));
    EXPECT_EQ(GeneralSettingsModel::menuBarClickIndex(), 0);
    EXPECT_EQ(GeneralSettingsModel::recentItemsChoices(),
              (QStringList{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")}));
    EXPECT_EQ(GeneralSettingsModel::recentItemsChoices().at(GeneralSettingsModel::recentItemsIndex()), QStringLiteral("10"));
}

// ---- Clipboard pane -------------------------------------------------------------------------

TEST_F(SettingsPaneTest, ClipboardControlsEachStoreTheirOwnFieldInTheWholeRecord)
{
    struct Case {
        const char* control;
        std::function<void(ClipboardSettingsModel&)> act;
        std::function<void(AppSettings&)> expect;
    };
    const std::vector<Case> cases = {
        {"Unlimited items", [](auto& m) { m.chooseHistoryLimit(4); }, [](auto& s) { s.historyLimit = 0; }},
        {"100 items", [](auto& m) { m.chooseHistoryLimit(0); }, [](auto& s) { s.historyLimit = 100; }},
        {"Save Text off", [](auto& m) { m.setSaveText(false); }, [](auto& s) { s.saveText = false; }},
        {"Save Images off", [](auto& m) { m.setSaveImages(false); }, [](auto& s) { s.saveImages = false; }},
        {"Save Copied Files off", [](auto& m) { m.setSaveFiles(false); }, [](auto& s) { s.saveFiles = false; }},
        {"Store file reference only", [](auto& m) { m.chooseFileStorageMode(0); },
         [](auto& s) { s.fileStorageMode = FileStorageMode::referenceOnly; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        store(storedRecord());
        ClipboardSettingsModel model;
        QSignalSpy changed(&model, &SettingsPaneModel::settingsChanged);
        c.act(model);
        AppSettings expected = storedRecord();
        c.expect(expected);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(changed.count(), 1);
    }

    // Choosing what is already stored, or no entry at all, saves nothing.
    store(storedRecord());
    const QByteArray before = storedBytes();
    ClipboardSettingsModel model;
    model.chooseHistoryLimit(2);
    model.chooseHistoryLimit(5);
    model.chooseFileStorageMode(1);
    model.chooseFileStorageMode(-1);
    model.setSaveText(true);
    EXPECT_EQ(storedBytes(), before);
}

TEST_F(SettingsPaneTest, HistoryLimitMenuListsItsChoicesInOrder)
{
    EXPECT_EQ(ClipboardSettingsModel::historyLimitChoices(),
              (QStringList{QStringLiteral("100 items"), QStringLiteral("500 items"), QStringLiteral("1000 items"),
                           QStringLiteral("5000 items"), QStringLiteral("Unlimited items")}));
    EXPECT_EQ(ClipboardSettingsModel::fileStorageModeChoices(),
              (QStringList{QStringLiteral("Store file reference only"), QStringLiteral("Copy file contents")}));
    ClipboardSettingsModel model;
    EXPECT_EQ(model.historyLimitIndex(), 2);
    EXPECT_EQ(model.fileStorageModeIndex(), 1);

    AppSettings odd = storedRecord();
    odd.historyLimit = 42; // written by something else
    store(odd);
    EXPECT_EQ(ClipboardSettingsModel().historyLimitIndex(), -1);
}

TEST_F(SettingsPaneTest, TheStorageStrategyHidesWithFilesOffAndKeepsItsValue)
{
    ClipboardSettingsModel model;
    EXPECT_TRUE(model.showsFileStorageStrategy());
    model.setSaveFiles(false);
    EXPECT_FALSE(model.showsFileStorageStrategy());
    EXPECT_EQ(stored().fileStorageMode, FileStorageMode::copyContents);
    model.setSaveFiles(true);
    EXPECT_TRUE(model.showsFileStorageStrategy());
    EXPECT_EQ(model.fileStorageModeIndex(), 1);
}

TEST_F(SettingsPaneTest, EachChangeSavesEverythingChangedSoFar)
{
    ClipboardSettingsModel model;
    AppSettings expected = storedRecord();
    model.chooseHistoryLimit(3);
    expected.historyLimit = 5000;
    EXPECT_EQ(stored(), expected);
    model.setSaveImages(false);
    expected.saveImages = false;
    EXPECT_EQ(stored(), expected);
    model.chooseFileStorageMode(0);
    expected.fileStorageMode = FileStorageMode::referenceOnly;
    EXPECT_EQ(stored(), expected);
}

TEST_F(SettingsPaneTest, APaneBuiltLaterSeesEarlierSavesAndTheLastSaveWins)
{
    ClipboardSettingsModel early;
    FakeServices fake;
    {
        GeneralSettingsModel general(fake.services());
        general.setEnableHistory(false);
    }
    EXPECT_FALSE(GeneralSettingsModel(fake.services()).enableHistory()) << "a pane built now shows the saved value";
    // A pane built before that save writes its own copy, the older value included.
    early.setSaveText(false);
    EXPECT_TRUE(stored().enableHistory);
    EXPECT_FALSE(stored().saveText);
}

} // namespace
