// The settings window's root view rendered offscreen: the sidebar, both built panes with their
// texts, what their controls store, the row kit's layout rules, and screenshots of both panes.
#include "SettingsViewFixture.h"

#include <QFontInfo>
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
                 "Automatically insert (⌘+V) into active application when an item is selected.", true},
                {"launchAtLogin", "Launch at Login", "Start Pastrelo automatically when you log in.", true},
                {"openShortcut", "Open Pastrelo", "Use a global shortcut to open Pastrelo from anywhere.", true},
                {"whenOpens", "When Pastrelo Opens", "Choose what you want to see when Pastrelo opens.", false},
                {"menuBar", "Menu Bar", "Show Pastrelo in the menu bar.", true},
                {"menuBarClickAction", "Menu Bar Click Action", "Choose what happens when you click the menu bar icon.", true},
                {"recentItems", "Recent Items", "Show recent copied items in the menu bar dropdown.", false}});
    EXPECT_EQ(item(QStringLiteral("shortcutText"))->property("text").toString(), QStringLiteral("⌥⌘V"));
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
                {"saveFiles", "Save Copied Files", "Record file references and Finder paths.", true},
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

} // namespace
