// The settings window's root view rendered offscreen: the sidebar, both built panes with their
// texts, what their controls store, the row kit's layout rules, and screenshots of both panes.
#include "SettingsViewFixture.h"
#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Features/Settings/AppearancePreview.h"
#include "Platform/InputMonitor.h"
#include "Platform/NotificationCenter.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QPointer>
#include <QQmlComponent>
#include <QSignalSpy>

using namespace pastrelo;

namespace {

using test::expectRows;
using test::findItem;
using test::saveScreenshot;
using test::SettingsViewTest;

TEST_F(SettingsViewTest, SidebarListsEveryPaneAndTheWindowOpensOnGeneral)
{
    const char* titles[] = {"General", "Clipboard", "Appearance", "Shortcuts", "Privacy", "Accessibility", "Advanced", "About"};
    double lastY = -1;
    for (const char* title : titles) {
        QQuickItem* entry = item(QStringLiteral("sidebar.") + QLatin1String(title));
        ASSERT_NE(entry, nullptr) << title;
        const double y = entry->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(y, lastY) << title;
        lastY = y;
        EXPECT_EQ(entry->property("isSelected").toBool(), QLatin1String(title) == QLatin1String("General")) << title;
        // The symbol is drawn from the icon font, not as a missing glyph of the text font.
        const QFont symbolFont = findItem(entry, QStringLiteral("glyph"))->property("font").value<QFont>();
        EXPECT_EQ(QFontInfo(symbolFont).family(), QStringLiteral("Material Icons")) << title;
    }
    EXPECT_EQ(item(QStringLiteral("heading"))->property("text").toString(), QStringLiteral("Pastrelo Settings"));
    EXPECT_EQ(item(QStringLiteral("sidebar"))->width(), 200);

    // Every pane gets a view of its own; the chosen one alone exists.
    for (const char* title : titles) {
        click(QStringLiteral("sidebar.") + QLatin1String(title));
        const QString source = item(QStringLiteral("pane"))->property("source").toString();
        EXPECT_TRUE(source.endsWith(QLatin1String(title) + QStringLiteral("SettingsView.qml"))) << qPrintable(source);
        ASSERT_NE(pane(), nullptr) << title;
    }
}

TEST_F(SettingsViewTest, GeneralPaneShowsItsRowsAndItsFixedMenus)
{
    expectRows(*this, pane(),
               {{"clipboardHistory", "Clipboard History", "Save everything you copy and access it anytime.", true},
                {"autoPaste", "Auto-Paste on Click",
                 "Automatically insert (Ctrl+V) into active application when an item is selected.", true},
                {"launchAtLogin", "Launch at Login", "Start Pastrelo automatically when you log in.", true},
                {"openShortcut", "Open Pastrelo", "Use a global shortcut to open Pastrelo from anywhere.", true},
                {"whenOpens", "When Pastrelo Opens", "Choose what you want to see when Pastrelo opens.", false},
                {"menuBar", "Tray Icon", "Show Pastrelo in the system tray.", true},
                {"menuBarClickAction", "Tray Icon Click Action", "Choose what happens when you click the tray icon.", true},
                {"recentItems", "Recent Items", "Show recent copied items in the tray icon's menu.", false}});
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(item(QStringLiteral("whenOpensPicker"))->width(), 180);
    EXPECT_EQ(item(QStringLiteral("menuBarClickActionPicker"))->width(), 180);
    EXPECT_EQ(item(QStringLiteral("recentItemsPicker"))->width(), 80);
    saveScreenshot(rendered(), QStringLiteral("settings-general.png"));

    // Choosing another entry of a menu that no setting backs changes neither the menu nor the record.
    const QByteArray before = UserDefaults::standard().data(SettingsRepository::key()).value_or(QByteArray());
    const struct {
        const char* picker;
        int other;
        const char* shown;
    } menus[] = {{"whenOpensPicker", 1, "Show clipboard history"},
                 {"menuBarClickActionPicker", 1, "Show recent clips"},
                 {"recentItemsPicker", 2, "10"}};
    for (const auto& menu : menus) {
        choose(QLatin1String(menu.picker), menu.other);
        EXPECT_EQ(item(QLatin1String(menu.picker))->property("displayText").toString(), QLatin1String(menu.shown));
    }
    EXPECT_EQ(UserDefaults::standard().data(SettingsRepository::key()).value_or(QByteArray()), before);

    // A switch stores its field, once per flip; the next pane built shows it.
    QSignalSpy saves(paneModel(), &SettingsPaneModel::settingsChanged);
    click(QStringLiteral("clipboardHistorySwitch"));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(stored().enableHistory);
    EXPECT_FALSE(item(QStringLiteral("clipboardHistorySwitch"))->property("checked").toBool());
    click(QStringLiteral("sidebar.Clipboard"));
    click(QStringLiteral("sidebar.General"));
    EXPECT_FALSE(item(QStringLiteral("clipboardHistorySwitch"))->property("checked").toBool());
}

TEST_F(SettingsViewTest, ClipboardPaneStoresItsChoicesAndHidesTheStrategyWithFilesOff)
{
    click(QStringLiteral("sidebar.Clipboard"));
    expectRows(*this, pane(),
               {{"historyLimit", "History Limit", "How many items to keep in the database.", false},
                {"saveText", "Save Text", "Record plain text, rich text, and URLs.", true},
                {"saveImages", "Save Images", "Record image data (PNG, JPEG, etc).", true},
                {"saveFiles", "Save Copied Files", "Record file references and file manager paths.", true},
                {"fileStorageStrategy", "File Storage Strategy", "How files are referenced when copied.", false}});
    EXPECT_EQ(item(QStringLiteral("historyLimitPicker"))->property("displayText").toString(), QStringLiteral("500 items"));
    EXPECT_EQ(item(QStringLiteral("historyLimitPicker"))->width(), 160);
    EXPECT_EQ(item(QStringLiteral("fileStorageStrategyPicker"))->property("displayText").toString(),
              QStringLiteral("Store file reference only"));
    saveScreenshot(rendered(), QStringLiteral("settings-clipboard.png"));

    choose(QStringLiteral("historyLimitPicker"), 4);
    EXPECT_EQ(stored().historyLimit, 0);
    EXPECT_EQ(item(QStringLiteral("historyLimitPicker"))->property("displayText").toString(), QStringLiteral("Unlimited items"));
    choose(QStringLiteral("fileStorageStrategyPicker"), 1);
    EXPECT_EQ(stored().fileStorageMode, FileStorageMode::copyContents);

    click(QStringLiteral("saveFilesSwitch"));
    EXPECT_FALSE(stored().saveFiles);
    EXPECT_FALSE(item(QStringLiteral("fileStorageStrategy"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("saveFiles"))->property("showDivider").toBool());
    EXPECT_EQ(stored().fileStorageMode, FileStorageMode::copyContents);
    saveScreenshot(rendered(), QStringLiteral("settings-clipboard-files-off.png"));
    click(QStringLiteral("saveFilesSwitch"));
    ASSERT_NE(item(QStringLiteral("fileStorageStrategyPicker")), nullptr);
    EXPECT_EQ(item(QStringLiteral("fileStorageStrategyPicker"))->property("displayText").toString(),
              QStringLiteral("Copy file contents"));
}

TEST_F(SettingsViewTest, APaneLeavingTheWindowIsClosedAtOnce)
{
    QPointer<SettingsPaneModel> general = paneModel();
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->isClosed());
    click(QStringLiteral("sidebar.Clipboard"));
    // Gone or at least closed before any later turn can run one of its deferred steps.
    EXPECT_TRUE(general.isNull() || general->isClosed());
    EXPECT_FALSE(paneModel()->isClosed());
    EXPECT_TRUE(test::waitUntil([&] { return general.isNull(); }));
}

TEST_F(SettingsViewTest, SidebarWidthStaysWithinItsBoundsAndContentWithin700)
{
    view->resize(1600, 700);
    ASSERT_TRUE(test::waitUntil([&] { return view->rootObject()->width() == 1600; }));
    QQuickItem* sidebar = item(QStringLiteral("sidebar"));
    EXPECT_EQ(sidebar->width(), 200);
    EXPECT_EQ(pane()->width(), 620) << "700 less the padding";
    const QPointF paneOrigin = pane()->mapToScene(QPointF(0, 0));
    EXPECT_EQ(item(QStringLiteral("heading"))->mapToScene(QPointF(0, 0)).x(), paneOrigin.x()) << "leading-aligned";

    const auto drag = [&](int toX) {
        const QPoint handle(static_cast<int>(sidebar->width()) + 2, 300);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, handle);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view.get(), handle + QPoint((toX - handle.x()) * step / 10, 0));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(toX, 300));
    };
    drag(600);
    EXPECT_EQ(sidebar->width(), 240);
    drag(50);
    EXPECT_EQ(sidebar->width(), 200);
    saveScreenshot(rendered(), QStringLiteral("settings-general-wide.png"));

    // At the window's minimum size every row still fits, the rest scrolls.
    view->resize(700, 500);
    ASSERT_TRUE(test::waitUntil([&] { return view->rootObject()->width() == 700; }));
    EXPECT_EQ(sidebar->width(), 200);
    saveScreenshot(rendered(), QStringLiteral("settings-general-minimum.png"));
}

TEST_F(SettingsViewTest, RowKitLayout)
{
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pastrelo
        SettingsSection {
            width: 420
            SettingsRow { objectName: "plain"; title: "Only a title"; showDivider: true }
            SettingsRow {
                objectName: "long"
                title: "Long"
                subtitle: "A subtitle that goes on and on, much longer than the row is wide, so that it needs far more than the two lines it may take up before it is cut short at the end."
                SettingsPicker { model: ["One", "Two"]; selectedIndex: 0 }
            }
        })", QUrl(QStringLiteral("qrc:/test/RowKit.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << qPrintable(component.errorString());
    auto* section = qobject_cast<QQuickItem*>(object.get());
    section->setParentItem(view->contentItem());
    QTest::qWait(100); // laid out on the next frame

    QQuickItem* plain = findItem(section, QStringLiteral("plain"));
    QQuickItem* plainSubtitle = findItem(plain, QStringLiteral("subtitle"));
    EXPECT_FALSE(plainSubtitle->isVisible());
    QQuickItem* plainTitle = findItem(plain, QStringLiteral("title"));
    EXPECT_NEAR(plainTitle->mapToItem(plain, QPointF(0, plainTitle->height() / 2)).y(), plain->height() / 2, 1.0)
        << "a lone title is centred";
    QQuickItem* divider = findItem(plain, QStringLiteral("divider"));
    EXPECT_TRUE(divider->isVisible());
    EXPECT_EQ(divider->x(), 16);
    EXPECT_EQ(divider->width(), plain->width() - 16);
    EXPECT_EQ(divider->y() + divider->height(), plain->height());

    QQuickItem* longRow = findItem(section, QStringLiteral("long"));
    QQuickItem* subtitle = findItem(longRow, QStringLiteral("subtitle"));
    EXPECT_EQ(subtitle->property("lineCount").toInt(), 2);
    EXPECT_TRUE(subtitle->property("truncated").toBool());
    EXPECT_FALSE(findItem(longRow, QStringLiteral("divider"))->isVisible());
    const QQuickItem* title = findItem(longRow, QStringLiteral("title"));
    EXPECT_NEAR(longRow->height(), title->height() + 4 + subtitle->height() + 24, 1.0) << "grows to two full lines";
    EXPECT_EQ(section->height(), plain->height() + longRow->height() + 20) << "20 below the card";
}

TEST_F(SettingsViewTest, ShortcutsPaneRecordsFromTheKeyboardAndStopsWhenLeft)
{
    click(QStringLiteral("sidebar.Shortcuts"));
    expectRows(*this, pane(),
               {{"quickClipboard", "Quick Clipboard", "Open Pastrelo from anywhere.", true},
                {"screenCapture", "Smart Screen Capture", "Extracts Text/URLs or saves Image.", true},
                {"screenCaptureImageOnly", "Capture Image Only", "Bypasses AI and strictly saves the image.", false}});
    const auto text = [&](const QString& name) { return item(name)->property("text").toString(); };
    EXPECT_EQ(text(QStringLiteral("quickClipboardShortcutText")), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Ctrl+Alt+C"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureImageOnlyShortcutText")), QStringLiteral("Ctrl+Alt+Super+C"));
    EXPECT_EQ(text(QStringLiteral("quickClipboardShortcutButton")), QStringLiteral("Change..."));
    saveScreenshot(rendered(), QStringLiteral("settings-shortcuts.png"));

    click(QStringLiteral("screenCaptureShortcutButton"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Recording..."));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutButton")), QStringLiteral("Cancel"));
    saveScreenshot(rendered(), QStringLiteral("settings-shortcuts-recording.png"));
    // The sidebar has the keyboard, but while recording its arrows do not move it.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(item(QStringLiteral("heading"))->property("text").toString(), QStringLiteral("Pastrelo Settings"));
    EXPECT_TRUE(item(QStringLiteral("sidebar.Shortcuts"))->property("isSelected").toBool());
    const AppShortcut recorded{7, 0x1900, QStringLiteral("⌃⌥⌘X")};
    EXPECT_EQ(stored().screenCaptureShortcut, recorded);
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Ctrl+Alt+Super+X"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutButton")), QStringLiteral("Change..."));
    EXPECT_EQ(stored().quickClipboardShortcut, AppSettings().quickClipboardShortcut);

    // Leaving the pane while recording ends the recording at once; the next pane gets its keys.
    click(QStringLiteral("quickClipboardShortcutButton"));
    ASSERT_EQ(InputMonitor::shared().localMonitorCount(), 1U);
    click(QStringLiteral("sidebar.General"));
    EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 0U);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_TRUE(item(QStringLiteral("sidebar.Clipboard"))->property("isSelected").toBool());
    EXPECT_EQ(stored().quickClipboardShortcut, AppSettings().quickClipboardShortcut);
}

// One recorder records at a time, and a recording ends as soon as its window hides (as the
// panel's opening hides it) or another window takes the focus: the keys typed there are not
// taken, and the global shortcuts work again.
TEST_F(SettingsViewTest, ARecordingEndsWithItsWindowsFocusAndOnlyOneRecords)
{
    click(QStringLiteral("sidebar.Shortcuts"));
    const auto text = [&](const QString& name) { return item(name)->property("text").toString(); };
    const QString quick = QStringLiteral("quickClipboardShortcutText");
    click(QStringLiteral("quickClipboardShortcutButton"));
    click(QStringLiteral("screenCaptureShortcutButton"));
    EXPECT_EQ(text(quick), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(text(QStringLiteral("screenCaptureShortcutText")), QStringLiteral("Recording..."));
    EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 1U);
    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(stored().quickClipboardShortcut, AppSettings().quickClipboardShortcut) << "only the last one records";
    EXPECT_EQ(stored().screenCaptureShortcut, (AppShortcut{7, 0x1900, QStringLiteral("⌃⌥⌘X")}));
    EXPECT_FALSE(GlobalHotkeyManager::shared().isSuspended());

    QQuickView other;
    other.resize(200, 100);
    struct Ending {
        const char* name;
        std::function<void()> leave;
        std::function<void()> back;
    };
    const Ending endings[] = {
        {"another window takes the focus",
         [&] {
             other.show();
             other.requestActivate();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         },
         [&] {
             other.hide();
             view->requestActivate();
             ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
         }},
        {"the window hides", [&] { view->hide(); },
         [&] {
             view->show();
             ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        click(QStringLiteral("quickClipboardShortcutButton"));
        ASSERT_EQ(text(quick), QStringLiteral("Recording..."));
        EXPECT_TRUE(GlobalHotkeyManager::shared().isSuspended());
        ending.leave();
        EXPECT_EQ(text(quick), QStringLiteral("Ctrl+Alt+V"));
        EXPECT_EQ(InputMonitor::shared().localMonitorCount(), 0U);
        EXPECT_FALSE(GlobalHotkeyManager::shared().isSuspended());
        ending.back();
    }
    EXPECT_EQ(stored().quickClipboardShortcut, AppSettings().quickClipboardShortcut);
}

TEST_F(SettingsViewTest, GeneralPaneRecordsTheOpenShortcutWithTheSameRecorder)
{
    click(QStringLiteral("shortcutButton"));
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("Recording..."));
    QTest::keyClick(view.get(), Qt::Key_A); // no modifier: a beep, still recording
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("Recording..."));
    QTest::keyClick(view.get(), Qt::Key_P, Qt::ShiftModifier | Qt::MetaModifier);
    const AppShortcut recorded{0x23, 0x1200, QStringLiteral("⌃⇧P")};
    EXPECT_EQ(stored().quickClipboardShortcut, recorded);
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("Shift+Super+P"));

    // Escape cancels and leaves the shortcut as it was.
    click(QStringLiteral("shortcutButton"));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("Shift+Super+P"));
    EXPECT_EQ(stored().quickClipboardShortcut, recorded);
}

TEST_F(SettingsViewTest, AppearancePaneSavesTheUsersChangesAndDrivesThePreview)
{
    int previewShows = 0;
    int previewStops = 0;
    AppearancePreview::install({[&] { ++previewShows; }, [&] { ++previewStops; }});
    QStringList posts;
    QObject context;
    for (const QString& name : {Notifications::themeChanged, Notifications::windowSizeChanged})
        NotificationCenter::defaultCenter().addObserver(name, &context, [&](const Notification& n) { posts.append(n.name); });
    // Written by something else, outside the slider's range: showing it must not store it.
    AppSettings start;
    start.windowScale = 1.5;
    SettingsRepository::shared().save(start);
    const QByteArray before = UserDefaults::standard().data(SettingsRepository::key()).value_or(QByteArray());

    click(QStringLiteral("sidebar.Appearance"));
    EXPECT_EQ(previewShows, 1);
    expectRows(*this, pane(),
               {{"theme", "Theme", "Application color scheme.", false},
                {"windowShape", "Window Shape", "Choose panel proportion: Tall (vertical) or Broad (wide).", true},
                {"windowSize", "Window Size", "150% • 567 × 756 px", false}});
    EXPECT_EQ(item(QStringLiteral("themePicker"))->property("displayText").toString(), QStringLiteral("System"));
    EXPECT_EQ(item(QStringLiteral("themePicker"))->width(), 160);
    EXPECT_EQ(item(QStringLiteral("windowShapePicker"))->width(), 170);
    EXPECT_EQ(item(QStringLiteral("windowSizeSlider"))->width(), 180);
    EXPECT_EQ(UserDefaults::standard().data(SettingsRepository::key()).value_or(QByteArray()), before);
    EXPECT_TRUE(posts.isEmpty());

    // The minus button from 1.5: one step, one save, one post, although the slider follows.
    click(QStringLiteral("windowSizeMinus"));
    EXPECT_EQ(stored().windowScale, 1.45);
    EXPECT_EQ(posts, QStringList{Notifications::windowSizeChanged});
    click(QStringLiteral("windowSizeMinus"));
    click(QStringLiteral("windowSizeMinus"));
    EXPECT_EQ(stored().windowScale, 1.35);
    EXPECT_EQ(posts.size(), 3);
    saveScreenshot(rendered(), QStringLiteral("settings-appearance.png"));

    // Dragging the slider to its start: it stops on the hundredths, at 0.8.
    QQuickItem* slider = item(QStringLiteral("windowSizeSlider"));
    const QPointF handle = slider->mapToScene(QPointF(slider->width() - 6, slider->height() / 2));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, handle.toPoint());
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(view.get(), (handle - QPointF(slider->width() * step / 20.0, 0)).toPoint());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, (handle - QPointF(slider->width(), 0)).toPoint());
    EXPECT_EQ(stored().windowScale, 0.8);
    EXPECT_EQ(item(QStringLiteral("windowSize"))->property("subtitle").toString(), QStringLiteral("80% • 360 × 460 px"));
    const qsizetype afterDrag = posts.size();
    EXPECT_GT(afterDrag, 3);
    EXPECT_LE(afterDrag, 3 + 11) << "at most one post per stop";

    posts.clear();
    click(QStringLiteral("windowShapePicker.Broad"));
    EXPECT_EQ(stored().windowShape, WindowShape::broad);
    EXPECT_EQ(item(QStringLiteral("windowSize"))->property("subtitle").toString(), QStringLiteral("80% • 448 × 420 px"));
    choose(QStringLiteral("themePicker"), 1);
    EXPECT_EQ(stored().theme, AppTheme::dark);
    EXPECT_EQ(item(QStringLiteral("themePicker"))->property("displayText").toString(), QStringLiteral("Dark"));
    EXPECT_EQ(posts, (QStringList{Notifications::windowSizeChanged, Notifications::themeChanged}));
    saveScreenshot(rendered(), QStringLiteral("settings-appearance-broad-dark.png"));

    // Another pane ends the preview; coming back shows it again.
    click(QStringLiteral("sidebar.Shortcuts"));
    EXPECT_EQ(previewStops, 1);
    click(QStringLiteral("sidebar.Appearance"));
    EXPECT_EQ(previewShows, 2);
    AppearancePreview::uninstall();
}

// A dark desktop: the panes' own controls (recorder, segments, step buttons) take the palette's
// colours and stay readable.
TEST_F(SettingsViewTest, ShortcutsAndAppearancePanesFollowADarkPalette)
{
    const QPalette before = QGuiApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x94));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x7f, 0xd0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4b));
    dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x43));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x22));
    dark.setColor(QPalette::Shadow, Qt::black);
    // Changed under the open window, as a desktop switching to dark does.
    QGuiApplication::setPalette(dark);
    const auto restore = qScopeGuard([&] { QGuiApplication::setPalette(before); });
    const auto gray = [&](const QImage& image, const QString& name) {
        QQuickItem* target = item(name);
        EXPECT_NE(target, nullptr) << qPrintable(name);
        if (!target)
            return -1;
        const QPointF point = target->mapToScene(QPointF(3, target->height() / 2)) * image.devicePixelRatio();
        return qGray(image.pixel(point.toPoint()));
    };

    click(QStringLiteral("sidebar.Shortcuts"));
    QImage image = rendered();
    saveScreenshot(image, QStringLiteral("settings-shortcuts-dark.png"));
    // The key label sits on the dark base, its text light.
    EXPECT_LT(gray(image, QStringLiteral("quickClipboardShortcutText")), 80);
    EXPECT_GT(qGray(item(QStringLiteral("quickClipboardShortcutText"))->property("color").value<QColor>().rgb()), 180);

    AppearancePreview::install({});
    click(QStringLiteral("sidebar.Appearance"));
    image = rendered();
    saveScreenshot(image, QStringLiteral("settings-appearance-dark.png"));
    EXPECT_GT(gray(image, QStringLiteral("windowShapePicker.Tall")), gray(image, QStringLiteral("windowShapePicker.Broad")) + 20)
        << "the chosen segment stands out above the track";
    EXPECT_LT(gray(image, QStringLiteral("windowShapePicker.Broad")), 80);
    EXPECT_GT(qGray(item(QStringLiteral("windowSizePlus"))->property("contentItem").value<QQuickItem*>()
                        ->property("color").value<QColor>().rgb()),
              100);
    AppearancePreview::uninstall();
}

} // namespace

namespace {

// Every text item below an item that is drawn; a cut one reports itself through `truncated`.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        texts.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectTexts(child, texts);
}

} // namespace

// At the window's default size (as it opens on a 1366 × 768 screen too) no pane cuts a text
// short; the Accessibility pane keeps its texts whole at the smallest size as well.
TEST_F(SettingsViewTest, NoPaneCutsItsTexts)
{
    const std::vector<const char*> all = {"General", "Clipboard", "Appearance", "Shortcuts", "Privacy", "Accessibility", "Advanced", "About"};
    const std::vector<const char*> accessibility = {"Accessibility"};
    for (const QSize size : {QSize(750, 600), QSize(700, 500)}) {
        view->resize(size);
        for (const char* title : size.width() == 750 ? all : accessibility) {
            SCOPED_TRACE(std::string(title) + " at " + std::to_string(size.width()));
            click(QStringLiteral("sidebar.") + QLatin1String(title));
            QTest::qWait(50);
            QList<QQuickItem*> texts;
            collectTexts(pane(), texts);
            EXPECT_FALSE(texts.isEmpty());
            for (QQuickItem* text : std::as_const(texts)) {
                EXPECT_FALSE(text->property("truncated").toBool()) << text->property("text").toString().toStdString();
            }
            if (QLatin1String(title) == QLatin1String("Accessibility"))
                saveScreenshot(rendered(), QStringLiteral("settings-accessibility-%1.png").arg(size.width()));
        }
    }
}
