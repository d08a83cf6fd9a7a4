// The settings panes' view models on a private defaults file: what each control stores, what it
// posts and calls, and that nothing happens once the pane has left the window.
#include "Features/Settings/AppearanceSettingsModel.h"
#include "Features/Settings/ClipboardSettingsModel.h"
#include "Features/Settings/GeneralSettingsModel.h"
#include "Features/Settings/SettingsViewModel.h"
#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Features/Settings/ShortcutsSettingsModel.h"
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
        {"Tray Icon off", [](auto& m) { m.setShowInMenuBar(false); }, [](auto& s) { s.showInMenuBar = false; }},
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
    EXPECT_EQ(model.quickClipboardShortcutText(), QStringLiteral("Ctrl+Shift+Space"));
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

// ---- Shortcuts pane -------------------------------------------------------------------------

TEST_F(SettingsPaneTest, EachRecordedShortcutIsSavedWholeBeforeAllThreeAreRegisteredAgain)
{
    using Field = AppShortcut AppSettings::*;
    struct Case {
        const char* row;
        void (ShortcutsSettingsModel::*record)(quint32, quint32, const QString&);
        Field field;
        QString (ShortcutsSettingsModel::*text)() const;
    };
    const Case cases[] = {
        {"Quick Clipboard", &ShortcutsSettingsModel::recordQuickClipboardShortcut, &AppSettings::quickClipboardShortcut,
         &ShortcutsSettingsModel::quickClipboardShortcutText},
        {"Smart Screen Capture", &ShortcutsSettingsModel::recordScreenCaptureShortcut, &AppSettings::screenCaptureShortcut,
         &ShortcutsSettingsModel::screenCaptureShortcutText},
        {"Capture Image Only", &ShortcutsSettingsModel::recordScreenCaptureImageOnlyShortcut,
         &AppSettings::screenCaptureImageOnlyShortcut, &ShortcutsSettingsModel::screenCaptureImageOnlyShortcutText},
    };
    const AppShortcut recorded{11, AppShortcut::commandMask | AppShortcut::optionMask, QStringLiteral("⌥⌘B")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        store(storedRecord());
        int rebinds = 0;
        AppSettings seenByRebind;
        ShortcutsSettingsModel model({[&] {
            ++rebinds;
            seenByRebind = SettingsRepository::shared().load();
        }});
        EXPECT_EQ((model.*c.text)(), (storedRecord().*c.field).text());
        QSignalSpy changed(&model, &SettingsPaneModel::settingsChanged);
        (model.*c.record)(recorded.keyCode, recorded.modifiers, recorded.displayString);
        AppSettings expected = storedRecord();
        expected.*c.field = recorded;
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(seenByRebind, expected) << "saved before re-registering";
        EXPECT_EQ(rebinds, 1);
        EXPECT_EQ(changed.count(), 1);
        // Shown in this desktop's words; the record keeps the recorded glyphs.
        EXPECT_EQ((model.*c.text)(), QStringLiteral("Ctrl+Alt+B"));

        // The same combination again is saved and registered again: another try for one that
        // another program held.
        (model.*c.record)(recorded.keyCode, recorded.modifiers, recorded.displayString);
        EXPECT_EQ(rebinds, 2);

        model.close();
        const QByteArray before = storedBytes();
        (model.*c.record)(8, AppShortcut::commandMask, QStringLiteral("⌘C"));
        EXPECT_EQ(storedBytes(), before) << "a closed pane saves nothing";
        EXPECT_EQ(rebinds, 2);
    }
}

TEST_F(SettingsPaneTest, ACombinationAnotherShortcutHasIsRefusedAndARefusedRegistrationIsShown)
{
    store(storedRecord());
    const AppSettings before = stored();
    int rebinds = 0;
    QList<std::uint32_t> refused;
    ShortcutsSettingsModel model({[&] { ++rebinds; }, [&] { return refused; }});
    EXPECT_TRUE(model.shortcutProblemText().isEmpty());
    QSignalSpy problem(&model, &SettingsPaneModel::shortcutProblemChanged);

    // The screen capture's Ctrl+Alt+C recorded for the panel: nothing saved or registered.
    const AppShortcut capture = before.screenCaptureShortcut;
    model.recordQuickClipboardShortcut(capture.keyCode, capture.modifiers, capture.displayString);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(rebinds, 0);
    EXPECT_EQ(model.quickClipboardShortcutText(), before.quickClipboardShortcut.text());
    EXPECT_EQ(model.shortcutProblemText(),
              capture.text() + QStringLiteral(" is already the shortcut for Smart Screen Capture. Choose another combination."));
    EXPECT_EQ(problem.count(), 1);
    // Its own combination recorded again is no clash.
    model.recordScreenCaptureShortcut(capture.keyCode, capture.modifiers, capture.displayString);
    EXPECT_EQ(rebinds, 1);
    EXPECT_TRUE(model.shortcutProblemText().isEmpty());

    // The system refused the image-only shortcut at the next registration.
    refused = {GlobalHotkeyManager::screenCaptureImageOnlyID};
    model.recordQuickClipboardShortcut(11, AppShortcut::commandMask | AppShortcut::optionMask, QStringLiteral("⌥⌘B"));
    EXPECT_TRUE(model.screenCaptureImageOnlyShortcutRefused());
    EXPECT_FALSE(model.quickClipboardShortcutRefused());
    EXPECT_EQ(model.shortcutProblemText(), before.screenCaptureImageOnlyShortcut.text()
                                               + QStringLiteral(" (Capture Image Only) is used by another program and "
                                                                "does nothing here. Record another combination."));
    // A pane opened later shows it from the start.
    ShortcutsSettingsModel later({[] {}, [&] { return refused; }});
    EXPECT_TRUE(later.screenCaptureImageOnlyShortcutRefused());
    EXPECT_FALSE(later.shortcutProblemText().isEmpty());
}

// ---- Appearance pane ------------------------------------------------------------------------

class AppearancePaneTest : public SettingsPaneTest {
protected:
    void SetUp() override
    {
        SettingsPaneTest::SetUp();
        for (const QString& name : {Notifications::themeChanged, Notifications::windowSizeChanged}) {
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification& n) {
                posts.append(n.name);
                // What a listener reads when the post reaches it.
                scalesSeen.append(SettingsRepository::shared().load().windowScale);
            }));
        }
    }
    void TearDown() override
    {
        for (NotificationCenter::Token token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        SettingsPaneTest::TearDown();
    }
    static void storeScale(double scale, WindowShape shape = WindowShape::tall)
    {
        AppSettings s = storedRecord();
        s.windowScale = scale;
        s.windowShape = shape;
        store(s);
    }
    AppearanceSettingsModel::Services services()
    {
        return {[this] { ++previewShows; }, [this] { ++previewStops; }};
    }

    QStringList posts;
    QList<double> scalesSeen;
    int previewShows = 0;
    int previewStops = 0;

private:
    std::vector<NotificationCenter::Token> m_tokens;
};

TEST_F(AppearancePaneTest, PlusAndMinusStepOnTheHundredthsAndStopAtTheBounds)
{
    struct Case {
        const char* name;
        double start;
        bool up;
        std::vector<double> scales; // after each press, until the bound
    };
    const Case cases[] = {
        {"up from 1.0", 1.0, true, {1.05, 1.1, 1.15, 1.2, 1.25, 1.3, 1.35}},
        {"down from 1.0", 1.0, false, {0.95, 0.9, 0.85, 0.8}},
        {"up off the grid", 0.92, true, {0.97, 1.02, 1.07, 1.12, 1.17, 1.22, 1.27, 1.32, 1.35}},
        {"down off the grid", 0.83, false, {0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeScale(c.start);
        AppearanceSettingsModel model(services());
        posts.clear();
        for (double expected : c.scales) {
            c.up ? model.stepUp() : model.stepDown();
            EXPECT_EQ(model.windowScale(), expected);
            EXPECT_EQ(stored().windowScale, expected);
        }
        EXPECT_EQ(posts.size(), static_cast<qsizetype>(c.scales.size()));
        // At the bound a press changes nothing: no save, no post.
        const QByteArray before = storedBytes();
        c.up ? model.stepUp() : model.stepDown();
        EXPECT_EQ(storedBytes(), before);
        EXPECT_EQ(posts.size(), static_cast<qsizetype>(c.scales.size()));
    }
}

TEST_F(AppearancePaneTest, TheSliderIsTakenOnTheHundredthsAndWithinTheRange)
{
    struct Case {
        double slider;
        double stored;
    };
    // 0.8 with 0.05 added eleven times in floating point is just above 1.35.
    double lastStop = 0.8;
    for (int step = 0; step < 11; ++step)
        lastStop += 0.05;
    ASSERT_GT(lastStop, 1.35);
    const Case cases[] = {{lastStop, 1.35}, {0.8 + 0.05 * 3, 0.95}, {1.5, 1.35}, {0.6, 0.8}, {1.234, 1.23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        storeScale(1.0);
        AppearanceSettingsModel model(services());
        posts.clear();
        model.moveScale(c.slider);
        EXPECT_EQ(stored().windowScale, c.stored);
        EXPECT_EQ(posts, QStringList{Notifications::windowSizeChanged});
    }
    // A drag posts once per value that changes, and each post finds that value stored.
    storeScale(1.0);
    AppearanceSettingsModel model(services());
    posts.clear();
    scalesSeen.clear();
    for (double value : {1.0, 1.05, 1.05, 1.1, 1.1500000000000001, 1.15, std::nan("")})
        model.moveScale(value);
    EXPECT_EQ(scalesSeen, (QList<double>{1.05, 1.1, 1.15}));
    EXPECT_EQ(model.windowScale(), 1.15);
}

TEST_F(AppearancePaneTest, ThemeAndShapeAreSavedThenAnnounced)
{
    AppearanceSettingsModel model(services());
    EXPECT_EQ(AppearanceSettingsModel::themeChoices(),
              (QStringList{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")}));
    EXPECT_EQ(AppearanceSettingsModel::shapeChoices(), (QStringList{QStringLiteral("Tall"), QStringLiteral("Broad")}));
    EXPECT_EQ(model.themeIndex(), 1);
    EXPECT_EQ(model.shapeIndex(), 0);

    AppTheme themeSeen = AppTheme::system;
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        Notifications::themeChanged, &model, [&](const Notification&) { themeSeen = SettingsRepository::shared().load().theme; });
    model.chooseTheme(0);
    EXPECT_EQ(posts, QStringList{Notifications::themeChanged});
    EXPECT_EQ(themeSeen, AppTheme::light) << "posted after the save";
    model.chooseTheme(0);
    model.chooseTheme(3);
    EXPECT_EQ(posts.size(), 1) << "the same theme or none is no change";
    NotificationCenter::defaultCenter().removeObserver(token);

    posts.clear();
    model.chooseShape(1);
    EXPECT_EQ(posts, QStringList{Notifications::windowSizeChanged});
    model.chooseShape(1);
    EXPECT_EQ(posts.size(), 1);
    AppSettings expected = storedRecord();
    expected.theme = AppTheme::light;
    expected.windowShape = WindowShape::broad;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(model.themeIndex(), 0);
    EXPECT_EQ(model.shapeIndex(), 1);
}

TEST_F(AppearancePaneTest, TheReadoutShowsThePerCentAndTheEffectiveSize)
{
    struct Case {
        WindowShape shape;
        double scale;
        const char16_t* text;
    };
    const Case cases[] = {
        {WindowShape::tall, 1.0, u"100% • 420 × 560 px"},   {WindowShape::tall, 0.8, u"80% • 360 × 460 px"},
        {WindowShape::broad, 1.35, u"135% • 750 × 635 px"}, {WindowShape::broad, 0.8, u"80% • 448 × 420 px"},
        {WindowShape::tall, 1.05, u"105% • 441 × 588 px"},  {WindowShape::tall, 0.925, u"93% • 389 × 518 px"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppearanceSettingsModel::sizeText(c.shape, c.scale), QString::fromUtf16(c.text)) << c.scale;

    storeScale(0.8);
    AppearanceSettingsModel model(services());
    EXPECT_EQ(model.sizeText(), QStringLiteral("80% • 360 × 460 px"));
    model.chooseShape(1);
    EXPECT_EQ(model.sizeText(), QStringLiteral("80% • 448 × 420 px"));
}

TEST_F(AppearancePaneTest, ASizeAnnouncementReloadsThePaneAndThePreviewEndsWithIt)
{
    auto model = std::make_unique<AppearanceSettingsModel>(services());
    model->appeared();
    model->appeared();
    EXPECT_EQ(previewShows, 1);

    // Another writer's change reaches the pane with the announcement.
    AppSettings other = stored();
    other.windowScale = 1.25;
    other.saveText = false;
    SettingsRepository::shared().save(other);
    EXPECT_EQ(model->windowScale(), 1.2);
    QSignalSpy changed(model.get(), &SettingsPaneModel::settingsChanged);
    NotificationCenter::defaultCenter().post(Notifications::windowSizeChanged);
    EXPECT_EQ(model->windowScale(), 1.25);
    EXPECT_EQ(model->settings(), other);
    EXPECT_EQ(changed.count(), 1);

    model->close();
    EXPECT_EQ(previewStops, 1);
    model->appeared();
    model->stepUp();
    EXPECT_EQ(previewShows, 1) << "a closed pane shows nothing";
    EXPECT_EQ(stored(), other);
    model.reset();
    EXPECT_EQ(previewStops, 1);
}

} // namespace
