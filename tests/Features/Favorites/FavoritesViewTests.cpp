// The favourites tab rendered offscreen over a real store: the empty state, the listed cards,
// a click, Ctrl-clicks and the batch bar in both appearances, keys, and the tab's state ending
// when the panel shows another tab.
#include "FavoritesTestSupport.h"

#include "App/RootViews.h"
#include "Core/DesignSystem/Spring.h"
#include "Repositories/SettingsRepository.h"
#include "support/ViewTestSupport.h"

#include <QQuickItem>
#include <QPointer>
#include <QTest>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

const QUrl kStandIn = QUrl::fromLocalFile(QStringLiteral(PASTRELO_SOURCE_DIR)
                                          + QStringLiteral("/tests/Features/Favorites/FavoritesStandIn.qml"));

class FavoritesViewTest : public FavoritesTest {
protected:
    bool show(bool dark)
    {
        if (!harness.load(kStandIn, {{QStringLiteral("store"), QVariant::fromValue(store.get())},
                                     {QStringLiteral("scheme"), dark ? 2 : 1}}))
            return false;
        ViewHarness::settle(100);
        return true;
    }
    FavoritesViewModel* tabModel() const
    {
        QObject* tab = harness.root()->property("tab").value<QObject*>();
        return qobject_cast<FavoritesViewModel*>(tab->property("viewModel").value<QObject*>());
    }
    // The cards the list shows, top to bottom, by their text.
    QList<QQuickItem*> cards() const
    {
        QQuickItem* list = harness.item(QStringLiteral("favoritesList"));
        auto* content = list->property("contentItem").value<QQuickItem*>();
        QList<QQuickItem*> cards;
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("favoriteCard")) && child->isVisible())
                cards.append(child);
        }
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return cards;
    }
    QStringList cardTexts() const
    {
        QStringList texts;
        for (QQuickItem* card : cards())
            {
            const std::optional<ClipboardItem> item = itemIn(card->property("item"));
            texts.append(item && item->text ? *item->text : QString());
        }
        return texts;
    }
    QQuickItem* card(int index) const { return cards().value(index); }
    // A point on a card's text, clear of its buttons.
    QPointF onCard(int index) const
    {
        const QRectF rect = ViewHarness::sceneRect(card(index));
        return {rect.left() + 40, rect.top() + rect.height() / 2};
    }
    void clickWith(QPointF point, Qt::KeyboardModifiers modifiers)
    {
        QTest::mouseClick(&harness.window(), Qt::LeftButton, modifiers, point.toPoint());
        ViewHarness::settle(50);
    }

    // The favourites tab's model in the panel, while the tab is the one shown.
    FavoritesViewModel* favoritesTab() const
    {
        FavoritesViewModel* found = nullptr;
        for (QQuickItem* slot : harness.item(QStringLiteral("tabContent"))->childItems()) {
            for (QQuickItem* view : slot->childItems()) {
                if (slot->property("front").toBool() && view->property("viewModel").isValid())
                    found = qobject_cast<FavoritesViewModel*>(view->property("viewModel").value<QObject*>());
            }
        }
        return found;
    }

    ViewHarness harness{QSize(420, 514)};
};

} // namespace

TEST_F(FavoritesViewTest, EmptyStateShowsTitleAloneInBothAppearances)
{
    history(split("not starred"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_TRUE(show(dark));
        EXPECT_TRUE(harness.item(QStringLiteral("emptyState"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("favoritesList"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("countBadge"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("selectButton"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("favoritesBatchBar"))->isVisible());
        EXPECT_FALSE(harness.saveScreenshot(dark ? QStringLiteral("favorites-empty-dark.png")
                                                 : QStringLiteral("favorites-empty-light.png"))
                         .isEmpty());
    }
}

// The starred cards in store order, a click that highlights, Ctrl-clicks that bring the bar,
// Escape that takes it away and the bar's dimmed buttons, drawn in both appearances.
TEST_F(FavoritesViewTest, CardsSelectionAndBatchBarInBothAppearances)
{
    history(split("a*,b,c^,d*,e*"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_TRUE(show(dark));
        FavoritesViewModel* tab = tabModel();
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(cardTexts(), split("a,c,d,e")) << "starred only, the pinned one in place";
        EXPECT_TRUE(harness.item(QStringLiteral("countBadge"))->isVisible());
        EXPECT_TRUE(harness.item(QStringLiteral("selectButton"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("emptyState"))->isVisible());

        clickWith(onCard(0), Qt::NoModifier);
        EXPECT_EQ(name(tab->selectedItemId()), QStringLiteral("a"));
        EXPECT_TRUE(card(0)->property("isSelected").toBool());
        EXPECT_FALSE(tab->isBarShown()) << "a plain click highlights only";

        clickWith(onCard(1), Qt::ControlModifier);
        clickWith(onCard(2), Qt::ControlModifier);
        EXPECT_EQ(names(tab->selectedItemIds()), split("c,d"));
        ViewHarness::settle(600);
        QQuickItem* bar = harness.item(QStringLiteral("favoritesBatchBar"));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_NEAR(bar->opacity(), 1.0, 0.01);
        EXPECT_NEAR(ViewHarness::sceneRect(bar).bottom(), 514 - 10, 1);
        EXPECT_EQ(findItem(bar, QStringLiteral("batchCountText"))->property("text").toString(), QStringLiteral("2"));
        EXPECT_EQ(findItem(bar, QStringLiteral("batchCopy"))->opacity(), 1.0);
        EXPECT_FALSE(harness.saveScreenshot(dark ? QStringLiteral("favorites-selection-dark.png")
                                                 : QStringLiteral("favorites-selection-light.png"))
                         .isEmpty());

        QTest::keyClick(&harness.window(), Qt::Key_Escape);
        EXPECT_TRUE(tab->selectedItemIds().isEmpty());
        EXPECT_EQ(name(tab->selectedItemId()), QStringLiteral("-"));
        ViewHarness::settle(600);
        EXPECT_FALSE(bar->isVisible());

        harness.click(harness.item(QStringLiteral("selectButton")));
        ViewHarness::settle(600);
        EXPECT_TRUE(tab->isSelectionMode());
        EXPECT_TRUE(bar->isVisible());
        for (const char* button : {"batchCopy", "batchDelete", "batchPaste"})
            EXPECT_NEAR(findItem(bar, QString::fromUtf8(button))->opacity(), 0.4, 0.001) << button;
        EXPECT_NEAR(findItem(bar, QStringLiteral("batchSelectAll"))->opacity(), 1.0, 0.001);
        EXPECT_EQ(readAccessible(findItem(bar, QStringLiteral("batchPaste"))).name,
                  QStringLiteral("Paste 0 selected items"));
        EXPECT_FALSE(harness.saveScreenshot(dark ? QStringLiteral("favorites-select-mode-dark.png")
                                                 : QStringLiteral("favorites-select-mode-light.png"))
                         .isEmpty());
    }
}

// Leaving the tab ends its state; coming back starts afresh.
TEST_F(FavoritesViewTest, TabStateEndsWhenAnotherTabIsShown)
{
    history(split("a*,b*"));
    ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
    ViewHarness::settle(400);
    QObject* panel = harness.root()->property("viewModel").value<QObject*>();
    panel->setProperty("selectedTab", 0);
    ViewHarness::settle(400);
    ASSERT_EQ(harness.root()->property("selectedTabName").toString(), QStringLiteral("favorites"));
    FavoritesViewModel* first = favoritesTab();
    ASSERT_NE(first, nullptr);
    first->toggleMultiSelect(id("a"));
    first->toggleActionItem(id("b"));
    ASSERT_TRUE(first->isBarShown());
    QPointer<FavoritesViewModel> watched(first);

    panel->setProperty("selectedTab", 1);
    // The old view goes when its fade-out ends, which a sanitized build on a busy machine draws late.
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, std::chrono::seconds(20)))
        << "the tab's state is gone with its view";
    panel->setProperty("selectedTab", 0);
    ViewHarness::settle(400);
    FavoritesViewModel* second = favoritesTab();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->selectedItemIds().isEmpty());
    EXPECT_FALSE(second->isSelectionMode());
    EXPECT_FALSE(second->activeActionItemId().has_value());
    EXPECT_EQ(second->favoritesCount(), 2);
}

// In the panel, reached through its tab button: the tab's keys work at once, assistive
// technology reads neither a hidden Select nor a hidden bar, a Ctrl-click or a checkbox click
// closes another card's action row, and leaving the tab closes it while the view fades out.
TEST_F(FavoritesViewTest, InThePanelKeysReadingAndActionRows)
{
    history(split("a,b,c"));
    const SharedPasteSeams seams(*paste.service);
    ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
    ViewHarness::settle(400);
    harness.click(harness.item(QStringLiteral("tab_favorites")));
    ViewHarness::settle(400);
    const auto buttons = [&] { return accessibleButtonNames(&harness.window()); };
    EXPECT_FALSE(buttons().contains(QStringLiteral("Select multiple items"))) << "no favourites, no Select";
    for (const char* text : {"a", "b", "c"})
        store->toggleFavorite(id(text));
    ViewHarness::settle(300);
    FavoritesViewModel* tab = favoritesTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(buttons().contains(QStringLiteral("Select multiple items")));
    for (const char* hidden : {"Paste 0 selected items", "Done, exit selection mode", "Select all items"})
        EXPECT_FALSE(buttons().contains(QString::fromUtf8(hidden))) << hidden << ": the bar is not there";

    // Select, then Escape, with no click inside the tab before.
    harness.click(harness.item(QStringLiteral("selectButton")));
    ViewHarness::settle(400);
    ASSERT_TRUE(tab->isSelectionMode());
    EXPECT_TRUE(buttons().contains(QStringLiteral("Paste 0 selected items")));
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_FALSE(tab->isSelectionMode());

    // Select, a click on a card, and Return pastes it through the shared bar.
    harness.click(harness.item(QStringLiteral("selectButton")));
    ViewHarness::settle(400);
    clickWith(onCard(1), Qt::NoModifier);
    ASSERT_EQ(names(tab->selectedItemIds()), split("b"));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    EXPECT_EQ(pasteboardText(), QStringLiteral("b"));
    EXPECT_FALSE(tab->isSelectionMode());
    paste.clock.runAll();

    const auto openRow = [&] {
        harness.click(findItem(card(0), QStringLiteral("optionsButton")));
        ViewHarness::settle(300);
        ASSERT_EQ(name(tab->activeActionItemId()), QStringLiteral("a"));
    };
    openRow();
    clickWith(onCard(2), Qt::ControlModifier);
    EXPECT_EQ(name(tab->activeActionItemId()), QStringLiteral("-"));
    EXPECT_EQ(names(tab->selectedItemIds()), split("c"));
    ViewHarness::settle(300);
    openRow();
    harness.click(findItem(card(1), QStringLiteral("checkbox")));
    EXPECT_EQ(name(tab->activeActionItemId()), QStringLiteral("-"));
    EXPECT_EQ(names(tab->selectedItemIds()), split("b,c"));

    ViewHarness::settle(300);
    openRow();
    // The view, and its model with it, goes once its fade is over, which a slow run can reach
    // within the click: the closing is heard while the model is there.
    const QPointer<FavoritesViewModel> leaving(tab);
    bool closedWhileShown = false;
    QObject::connect(tab, &StoreListViewModel::activeActionItemIDChanged, tab,
                     [&closedWhileShown, tab] { closedWhileShown = !tab->activeActionItemId(); });
    harness.click(harness.item(QStringLiteral("tab_emoji")));
    EXPECT_TRUE(closedWhileShown) << "closed as the tab leaves, not after its fade";
    if (leaving) {
        EXPECT_EQ(name(leaving->activeActionItemId()), QStringLiteral("-"));
    }
}

// Each change animates what it shows over its own timing: the action row its spring, a
// selection step the checkboxes in 0.15 s, a removal the cards that close the gap in 0.2 s, a
// new density the cards' spacing in 0.15 s. A paste of the selection brings none of its own:
// the bar leaves with the tab's spring.
TEST_F(FavoritesViewTest, EachChangeRunsItsTiming)
{
    history(split("a*,b*,c*,d*"));
    const SharedPasteSeams seams(*paste.service);
    // The program's paste service holds back a paste close after the last, which an earlier
    // test's clock may have made.
    paste.clock.advanceBy(std::chrono::seconds(10));
    ASSERT_TRUE(show(false));
    FavoritesViewModel* tab = tabModel();
    ASSERT_NE(tab, nullptr);
    const auto cardOf = [&](const char* text) -> QQuickItem* {
        for (QQuickItem* shown : cards()) {
            const std::optional<ClipboardItem> item = itemIn(shown->property("item"));
            if (item && item->text == QString::fromUtf8(text))
                return shown;
        }
        return nullptr;
    };
    const auto property = [&](const char* text, const char* part, const char* name) {
        return [=] {
            const QQuickItem* found = cardOf(text);
            found = found ? findItem(const_cast<QQuickItem*>(found), QString::fromUtf8(part)) : nullptr;
            return found ? found->property(name) : QVariant();
        };
    };
    const auto top = [&](const char* text) {
        return [=] {
            const QQuickItem* found = cardOf(text);
            return found ? QVariant(ViewHarness::sceneRect(found).top()) : QVariant();
        };
    };
    // How far the bar has come in (its opacity stops at 1 while the spring passes it).
    const auto bar = [&] { return harness.item(QStringLiteral("favoritesBatchBar"))->property("shown"); };
    const auto saveStyle = [](InterfaceStyle density) {
        AppSettings settings = SettingsRepository::shared().load();
        settings.interfaceStyle = density;
        SettingsRepository::shared().save(settings);
    };
    const int quick = 150;
    const int removal = 200;
    const int rowSpring = Spring::settlingMilliseconds(0.3, 0.7);
    const int tabSpring = Spring::settlingMilliseconds(0.3, 0.8);

    expectTimings(harness.window(), {
        {"open b's row", [&] { tab->toggleActionItem(id("b")); }, property("b", "actionRow", "width"), rowSpring},
        {"close it", [&] { tab->closeActionItem(); }, property("b", "actionRow", "width"), rowSpring},
        {"select b: every card's checkbox comes", [&] { tab->toggleMultiSelect(id("b")); }, property("a", "checkbox", "opacity"), quick},
        {"select c", [&] { tab->toggleMultiSelect(id("c")); }, property("c", "checkGlyph", "color"), quick},
        {"delete the selected", [&] { tab->deleteSelected(); }, top("d"), removal},
        {"select a: the bar comes", [&] { tab->toggleMultiSelect(id("a")); }, bar, tabSpring},
        {"paste the selected: the bar goes", [&] { tab->pasteSelected(); }, bar, tabSpring},
        {"the panel opens in another density", [&] {
             saveStyle(InterfaceStyle::spacious);
             tab->windowWillOpen();
         }, [&] { return QVariant(cardOf("d") ? cardOf("d")->height() : -1.0); }, quick},
    });
    EXPECT_EQ(pasteboardText(), QStringLiteral("a"));
    paste.clock.runAll();
    saveStyle(InterfaceStyle::comfortable);
}

// Starred items that arrive while the tab is hidden get cards as tall as their texts, one
// below the other.
TEST_F(FavoritesViewTest, CardsStarredWhileHiddenFitTheirTexts)
{
    addText(QStringLiteral("first \u2605 favourite"), false, true);
    ASSERT_TRUE(show(false));
    harness.window().hide();
    addText(QStringLiteral("\u201cA long favourite\u201d that wraps over the lines of its card and on and on, "
                           "\u0434\u043b\u0438\u043d\u043d\u044b\u0439 \u0442\u0435\u043a\u0441\u0442, \u957f\u6587\u672c, "
                           "\u0646\u0635 \u0637\u0648\u064a\u0644, until the card's line limit ends it"),
            false, true);
    addText(QStringLiteral("ok \U0001F600"), false, true);
    QTest::qWait(300);
    harness.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window()));
    ViewHarness::settle(700);

    const QList<QQuickItem*> shown = cards();
    ASSERT_EQ(shown.size(), 3);
    const qreal spacing = harness.item(QStringLiteral("favoritesList"))->property("spacing").toReal();
    for (int i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const QQuickItem* block = findItem(shown[i], QStringLiteral("card"));
        const QQuickItem* text = findItem(shown[i], QStringLiteral("previewText"));
        ASSERT_TRUE(block && text);
        const qreal textBottom = text->mapToScene(QPointF(0, text->property("contentHeight").toReal())).y();
        EXPECT_LT(textBottom, ViewHarness::sceneRect(block).bottom());
        if (i + 1 < shown.size()) {
            EXPECT_NEAR(shown[i + 1]->y(), shown[i]->y() + shown[i]->height() + spacing, 0.5);
        }
    }
}
