// The panel's tabs and the view models of its root and its tab strip, without drawing.
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Features/ClipboardHistory/MainPanelViewModel.h"
#include "Features/ClipboardHistory/PanelTab.h"
#include "Features/ClipboardHistory/PanelTabBarModel.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

void saveTheme(AppTheme theme)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.theme = theme;
    SettingsRepository::shared().save(settings);
}

TEST(PanelTab, TheTabsInStripOrder)
{
    struct Row {
        PanelTab tab;
        const char* key;
        const char* label;
        const char* icon;
    };
    const Row rows[] = {
        {PanelTab::favorites, "favorites", "Favorites", "star.fill"},
        {PanelTab::emoji, "emoji", "Emoji", "face.smiling"},
        {PanelTab::gif, "gif", "GIF", "play.square"},
        {PanelTab::image, "image", "Images", "photo"},
        {PanelTab::kaomoji, "kaomoji", "Kaomoji", "character.bubble"},
        {PanelTab::symbols, "symbols", "Symbols", "textformat"},
        {PanelTab::clipboard, "clipboard", "Pastrelo", "doc.on.clipboard"},
    };
    ASSERT_EQ(std::size(rows), allPanelTabs.size());
    for (std::size_t i = 0; i < allPanelTabs.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(allPanelTabs[i], row.tab);
        EXPECT_EQ(key(row.tab), QLatin1String(row.key));
        EXPECT_EQ(panelTabFromKey(QString::fromLatin1(row.key)), row.tab);
        EXPECT_EQ(label(row.tab), QLatin1String(row.label));
        EXPECT_EQ(icon(row.tab), QLatin1String(row.icon));
        EXPECT_EQ(accessibilityLabel(row.tab), QLatin1String(row.label) + QStringLiteral(" tab"));
        EXPECT_EQ(accessibilityHint(row.tab, true), QStringLiteral("Currently selected tab"));
        EXPECT_EQ(accessibilityHint(row.tab, false), QStringLiteral("Double-tap to switch to ") + QLatin1String(row.label));
    }
    EXPECT_EQ(panelTabFromKey(QStringLiteral("Emoji")), std::nullopt);
}

class PanelTabBarModelTest : public ::testing::Test {
protected:
    PanelTabBarModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy selections{&model, &PanelTabBarModel::selectedTabChanged};
    QSignalSpy hovers{&model, &PanelTabBarModel::hoveredTabChanged};
    QSignalSpy rows{&model, &QAbstractItemModel::dataChanged};

    QVariant at(PanelTab tab, PanelTabBarModel::Role role) const
    {
        return model.data(model.index(PanelTabBarModel::rowOf(tab)), role);
    }
};

TEST_F(PanelTabBarModelTest, RowsCarryWhatTheButtonsShow)
{
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.selectedTab(), PanelTab::clipboard);
    EXPECT_EQ(model.hoveredRow(), -1);
    for (const PanelTab tab : allPanelTabs) {
        const bool selected = tab == PanelTab::clipboard;
        EXPECT_EQ(at(tab, PanelTabBarModel::KeyRole).toString(), key(tab));
        EXPECT_EQ(at(tab, PanelTabBarModel::ToolTipRole).toString(), label(tab));
        EXPECT_EQ(at(tab, PanelTabBarModel::IconRole).toString(), icon(tab));
        EXPECT_EQ(at(tab, PanelTabBarModel::AccessibleNameRole).toString(), accessibilityLabel(tab));
        EXPECT_EQ(at(tab, PanelTabBarModel::AccessibleDescriptionRole).toString(), accessibilityHint(tab, selected));
        EXPECT_EQ(at(tab, PanelTabBarModel::IsSelectedRole).toBool(), selected);
    }
    EXPECT_EQ(at(PanelTab::clipboard, PanelTabBarModel::ToolTipRole).toString(), QStringLiteral("Pastrelo"));
}

TEST_F(PanelTabBarModelTest, SelectingChangesTwoRowsAndTheSelectedOneAgainNothing)
{
    model.select(PanelTabBarModel::rowOf(PanelTab::emoji));
    EXPECT_EQ(model.selectedTab(), PanelTab::emoji);
    EXPECT_EQ(selections.count(), 1);
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.at(0).at(0).toModelIndex().row(), PanelTabBarModel::rowOf(PanelTab::clipboard));
    EXPECT_EQ(rows.at(1).at(0).toModelIndex().row(), PanelTabBarModel::rowOf(PanelTab::emoji));
    EXPECT_TRUE(at(PanelTab::emoji, PanelTabBarModel::IsSelectedRole).toBool());
    EXPECT_EQ(at(PanelTab::emoji, PanelTabBarModel::AccessibleDescriptionRole).toString(), QStringLiteral("Currently selected tab"));
    EXPECT_EQ(at(PanelTab::clipboard, PanelTabBarModel::AccessibleDescriptionRole).toString(),
              QStringLiteral("Double-tap to switch to Pastrelo"));

    model.select(PanelTabBarModel::rowOf(PanelTab::emoji));
    model.select(-1);
    model.select(7);
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(model.selectedTab(), PanelTab::emoji);
}

TEST_F(PanelTabBarModelTest, ALateLeaveNeverClearsTheNewlyHoveredTab)
{
    struct Report {
        PanelTab tab;
        bool hovering;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::optional<PanelTab> hovered;
        int changes;
    };
    const Case cases[] = {
        {"enter and leave", {{PanelTab::gif, true}, {PanelTab::gif, false}}, std::nullopt, 2},
        {"leave of the previous after the enter of the next",
         {{PanelTab::gif, true}, {PanelTab::image, true}, {PanelTab::gif, false}}, PanelTab::image, 2},
        {"leave before the next enter", {{PanelTab::gif, true}, {PanelTab::gif, false}, {PanelTab::image, true}},
         PanelTab::image, 3},
        {"a leave of a tab never entered", {{PanelTab::emoji, true}, {PanelTab::symbols, false}}, PanelTab::emoji, 1},
        {"the same enter twice", {{PanelTab::emoji, true}, {PanelTab::emoji, true}}, PanelTab::emoji, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelTabBarModel bar;
        QSignalSpy changes(&bar, &PanelTabBarModel::hoveredTabChanged);
        for (const Report& report : c.reports)
            bar.hoverChanged(PanelTabBarModel::rowOf(report.tab), report.hovering);
        EXPECT_EQ(bar.hoveredTab(), c.hovered);
        EXPECT_EQ(changes.count(), c.changes);
        for (const PanelTab tab : allPanelTabs)
            EXPECT_EQ(bar.data(bar.index(PanelTabBarModel::rowOf(tab)), PanelTabBarModel::IsHoveredRole).toBool(), tab == c.hovered);
    }
}

TEST(MainPanelViewModel, ItKeepsTheTabAndReplaysTheEntranceAtEachOpening)
{
    saveTheme(AppTheme::system);
    ClipboardHistoryViewModel history;
    MainPanelViewModel panel;
    panel.setHistoryViewModel(&history);
    EXPECT_EQ(panel.currentTab(), PanelTab::clipboard);
    EXPECT_EQ(panel.selectedTabKey(), QStringLiteral("clipboard"));
    QSignalSpy entrances(&panel, &MainPanelViewModel::entranceRequested);
    QSignalSpy tabs(&panel, &MainPanelViewModel::selectedTabChanged);

    panel.setSelectedTab(PanelTabBarModel::rowOf(PanelTab::emoji));
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(panel.tabBar()->selectedTab(), PanelTab::emoji);
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    EXPECT_EQ(entrances.count(), 2);
    EXPECT_EQ(panel.currentTab(), PanelTab::emoji); // the panel reopens on the tab it was left on
    EXPECT_EQ(panel.historyViewModel(), &history);
}

TEST(MainPanelViewModel, TheThemeIsReadAtConstructionAndAtEachThemeChange)
{
    saveTheme(AppTheme::light);
    MainPanelViewModel panel;
    EXPECT_EQ(panel.appTheme(), AppTheme::light);
    EXPECT_EQ(panel.colorScheme(), Appearance::Scheme::light);
    QSignalSpy changes(&panel, &MainPanelViewModel::appThemeChanged);

    saveTheme(AppTheme::dark);
    EXPECT_EQ(panel.appTheme(), AppTheme::light); // only the notification makes it look again
    NotificationCenter::defaultCenter().post(Notifications::themeChanged);
    EXPECT_EQ(panel.colorScheme(), Appearance::Scheme::dark);
    EXPECT_EQ(panel.appThemeRawValue(), QStringLiteral("Dark"));
    saveTheme(AppTheme::system);
    NotificationCenter::defaultCenter().post(Notifications::themeChanged);
    EXPECT_EQ(panel.colorScheme(), Appearance::Scheme::followSystem);
    NotificationCenter::defaultCenter().post(Notifications::themeChanged);
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
