/*
 * Drives the history's view model as a user would, with clicks, modifier clicks, searches, pins,
 * copies, pastes and deletes, and checks the selection, the open action row and the properties
 * that QML reads. The fixture supplies a real store and database, a paste service on a hand-driven
 * clock and a readable pasteboard. Ranges and copies follow the store's order even where the
 * pinned section draws rows elsewhere. Time passes only when a test advances the clock, so
 * successive pastes need a step between them to clear the debounce.
 */
#include "HistoryTestSupport.h"

#include <QSignalSpy>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

// An empty string gives an empty list and not a list with one empty name, so "" can stand for
// nothing selected.
QStringList split(const char* list)
{
    return QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// i1 is the top row. The names are chosen so that the query "1" shows exactly i1 and i10, the two
// ends of the list, and hides the eight between them.
const QStringList tenItems{QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"), QStringLiteral("i4"),
                           QStringLiteral("i5"), QStringLiteral("i6"), QStringLiteral("i7"), QStringLiteral("i8"),
                           QStringLiteral("i9"), QStringLiteral("i10")};

class ViewModelTest : public HistoryTest {
protected:
    // One user action: "cmd X", "shift X", "click X", "pin X", "delete X", "query Q", "all", "done".
    void run(const QString& step)
    {
        // The first word is the action and the rest, spaces included, its argument; "all" and
        // "done" leave the argument empty. Names are looked up when the step runs, so they mean
        // the items of the current case.
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (op == QLatin1String("cmd"))
            vm->toggleSelection(id(arg));
        else if (op == QLatin1String("shift"))
            vm->selectRange(id(arg));
        else if (op == QLatin1String("click"))
            vm->selectItem(id(arg));
        else if (op == QLatin1String("pin"))
            vm->togglePin(id(arg));
        else if (op == QLatin1String("delete"))
            vm->deleteItem(id(arg));
        else if (op == QLatin1String("query"))
            vm->setSearchQuery(arg);
        else if (op == QLatin1String("all"))
            vm->selectAll();
        else if (op == QLatin1String("done"))
            vm->clearSelection();
        else
            ADD_FAILURE() << "unknown step " << step.toStdString();
        paste.clock.advanceBy(1s); // lets each paste through the paste service's debounce
    }
};

} // namespace

// The selection rule set as the history applies it, step by step over a real store.
TEST_F(ViewModelTest, SelectionRulesTable)
{
    // The expected lists are in text order, not list order, so i10 comes before i2. An anchor of
    // "-" means that there is none. The base is the selection that a Shift range is added to.
    struct Case {
        const char* name;
        const char* steps; // separated by ';'
        const char* selected;
        const char* anchor;
        const char* base;
        bool selectionMode;
    };
    // Take "cmd i10;cmd i5;shift i2;shift i8". The two Command-clicks make the base i10 and i5 and
    // the anchor i5. The first range adds i2 to i5; the second starts again from the base and adds
    // i5 to i8, so i2, i3 and i4 drop out and i10 stays. In the "as many hidden items" case, two
    // selected items match the two displayed ones in number, so select all acts as a second press
    // and clears, although none of the selected items is displayed.
    const Case cases[] = {
        {"Command-click three rows", "cmd i1;cmd i2;cmd i3", "i1,i2,i3", "i3", "i1,i2,i3", true},
        {"Command-click one of them again", "cmd i1;cmd i2;cmd i3;cmd i2", "i1,i3", "i2", "i1,i3", true},
        {"deselecting the last leaves selection mode on", "cmd i4;cmd i4", "", "i4", "", true},
        {"Shift range from the fifth to the second", "cmd i5;shift i2", "i2,i3,i4,i5", "i5", "i5", true},
        {"a following Shift-click replaces the range", "cmd i5;shift i2;shift i8", "i5,i6,i7,i8", "i5", "i5", true},
        {"items selected before the anchor stay", "cmd i10;cmd i5;shift i2;shift i8", "i10,i5,i6,i7,i8", "i5",
         "i10,i5", true},
        {"Shift-click without an anchor adds the item and anchors there", "cmd i3;click i7;shift i5", "i3,i5", "i5",
         "i3", true},
        {"Shift range in search order takes in a pinned item between",
         "pin i4;cmd i2;shift i6", "i2,i3,i4,i5,i6", "i2", "i2", true},
        {"Shift range ignores items the search hides", "query 1;cmd i10;shift i1", "i1,i10", "i10", "i10", true},
        {"Shift-click after a search hid the anchor toggles instead", "cmd i2;query 1;shift i10", "i10,i2", "i10",
         "i10,i2", true},
        {"select all selects the displayed items, mode unchanged", "query 1;all", "i1,i10", "i1", "i1,i10", false},
        {"select all with as many hidden items selected clears", "cmd i3;cmd i4;query 1;all", "", "-", "", true},
        {"select all on an empty list with nothing selected", "query nothing;all", "", "-", "", false},
        {"Done leaves selection mode", "cmd i1;shift i3;done", "", "-", "", false},
        {"a plain click pastes and keeps the selection", "cmd i1;cmd i2;click i9", "i1,i2", "-", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pinned items survive this first clear, so the loop below unpins them and a second clear
        // takes them. Otherwise the i4 pinned by one case would still be there when the next one
        // adds its ten items.
        store->clearAll();
        vm->clearSelection();
        vm->setSearchQuery({});
        for (const ClipboardItem& item : store->items()) // pinned items survive clearAll
            store->togglePin(item.id);
        store->clearAll();
        // The names are used again in each case, so the old ids must go before history() records
        // new ones.
        ids.clear();
        history(tenItems);
        for (const QString& step : QString::fromUtf8(c.steps).split(QLatin1Char(';')))
            run(step);
        EXPECT_EQ(names(vm->selectedItemIds()), split(c.selected));
        EXPECT_EQ(name(vm->anchorItemId()), QString::fromUtf8(c.anchor));
        EXPECT_EQ(names(vm->baseSelectedIds()), split(c.base));
        EXPECT_EQ(vm->isSelectionMode(), c.selectionMode);
        // The bar shows for either reason. After "query 1;all" the mode is off, yet two items are
        // selected, so the bar is there.
        EXPECT_EQ(vm->isBatchBarShown(), c.selectionMode || !vm->selectedItemIds().isEmpty());
    }
}

// The pinned section draws above the others; ranges and copies use the search order anyway.
TEST_F(ViewModelTest, PinnedSectionIsAboveButOrderFollowsTheStore)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    vm->togglePin(id("c"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"),
                                    QStringLiteral("d")}));
    EXPECT_EQ(vm->displayedList()->pinnedCount(), 1);
    // The range runs from d to b by store position, 3 to 1, and so takes in c. By rows (c, a, b,
    // d) only b and d would be selected. The copied text then follows the store as well.
    vm->toggleSelection(id("d"));
    vm->selectRange(id("b"));
    vm->copySelected();
    EXPECT_EQ(pasteboardText(), QStringLiteral("b\nc\nd"));
}

TEST_F(ViewModelTest, CopyPutsDisplayedItemsFirstThenHiddenOnesInStoreOrder)
{
    history({QStringLiteral("hidden newer"), QStringLiteral("shown note"), QStringLiteral("hidden older"),
             QStringLiteral("other note")});
    // Selected in neither store nor display order, so the result shows that the order of the
    // clicks plays no part in the copy.
    vm->toggleSelection(id("hidden older"));
    vm->toggleSelection(id("hidden newer"));
    vm->toggleSelection(id("shown note"));
    vm->setSearchQuery(QStringLiteral("note"));
    vm->copySelected();
    EXPECT_EQ(pasteboardText(), QStringLiteral("shown note\nhidden newer\nhidden older"));
    // A copy that found something to copy ends the selection and its mode.
    EXPECT_TRUE(vm->selectedItemIds().isEmpty());
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_FALSE(paste.log.lines.join(QLatin1Char(' ')).contains(QLatin1String("hide-panel")))
        << "a copy leaves the panel open";
    EXPECT_FALSE(defaults->contains(QStringLiteral("successfulPasteCount"))) << "a copy is not counted";
}

// Ids of items that left the history stay selected and counted; the selection's operations
// skip them.
TEST_F(ViewModelTest, RemovedIdsStayCountedAndAreSkipped)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("kept")});
    // Pinned so that one item outlives the clear all below, which lets the counts tell a selection
    // of removed ids from an empty store.
    vm->togglePin(id("kept"));
    for (const char* name : {"a", "b", "c"})
        vm->toggleSelection(id(name));
    vm->deleteItem(id("a"));
    EXPECT_EQ(vm->selectedCount(), 3);
    vm->copySelected();
    EXPECT_EQ(pasteboardText(), QStringLiteral("b\nc"));

    // The copy above ended the selection, so b and c are selected again before they are removed.
    for (const char* name : {"b", "c"})
        vm->toggleSelection(id(name));
    vm->clearAll();
    EXPECT_EQ(vm->selectedCount(), 2) << "clear all leaves the selection alone";
    EXPECT_EQ(store->count(), 1);

    // Kept to show that neither call touches the pasteboard when the selection holds nothing but
    // removed ids.
    const QString before = pasteboardText();
    vm->copySelected();
    vm->pasteSelected();
    EXPECT_EQ(pasteboardText(), before) << "only removed ids: nothing to copy or paste";
    EXPECT_EQ(vm->selectedCount(), 2) << "and the selection stays";
    EXPECT_TRUE(vm->isSelectionMode());

    // Unlike copy and paste, delete ends the selection even when none of its ids is in the store
    // any more.
    vm->deleteSelected();
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(store->count(), 1) << "unknown ids are ignored by the store";
    // Removed ids must not lead to a printed failure either.
    EXPECT_TRUE(capture.printed().filter(QStringLiteral("Failed")).isEmpty());
}

TEST_F(ViewModelTest, DeleteSelectedRemovesEveryItemAndLeavesSelectionMode)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    // Opens the buttons of an item outside the range a to c, to show that deleting others does not
    // close them.
    vm->toggleActionItem(id("d"));
    vm->toggleSelection(id("a"));
    vm->selectRange(id("c"));
    vm->deleteSelected();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("d")});
    // Read through a repository of its own, so it proves that the rows left the database and not
    // just the store's memory.
    EXPECT_EQ(ClipboardRepository(manager.db()).fetchAll().size(), 1);
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(vm->anchorItemId(), std::nullopt);
    EXPECT_EQ(vm->activeActionItemId(), id("d")) << "an open action row stays open";
}

// Items selected and then hidden by a search go with the shown ones, from the list and the file.
TEST_F(ViewModelTest, DeleteSelectedTakesSelectedItemsASearchHides)
{
    history({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alpine"), QStringLiteral("gamma")});
    vm->toggleSelection(id("alpha"));
    vm->toggleSelection(id("beta"));
    vm->toggleSelection(id("alpine"));
    // Hides beta while it stays selected; the check below makes sure of that before anything is
    // deleted.
    vm->setSearchQuery(QStringLiteral("alp"));
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("alpha"), QStringLiteral("alpine")}));
    vm->deleteSelected();
    // With the query gone, a beta that had wrongly survived would show up.
    vm->setSearchQuery(QString());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("gamma")});
    EXPECT_EQ(ClipboardRepository(manager.db()).fetchAll().size(), 1);
}

// The click that closes a row's buttons must not reopen them through the same row (the
// guard's timing is OpenActionRow's); closing through the toggle records nothing.
TEST_F(ViewModelTest, ReopenGuardAfterCloseActionItem)
{
    history({QStringLiteral("a"), QStringLiteral("b")});
    vm->toggleActionItem(id("a"));
    ASSERT_EQ(vm->activeActionItemId(), id("a"));
    vm->closeActionItem();
    EXPECT_EQ(vm->lastClosedActionItemId(), id("a"));
    // The guard lasts 250 ms: at 249 ms the toggle is refused, 1 ms later it opens the row. The
    // refused toggle does not start the wait over.
    paste.clock.advanceBy(249ms);
    vm->toggleActionItem(id("a"));
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    paste.clock.advanceBy(1ms);
    vm->toggleActionItem(id("a"));
    EXPECT_EQ(vm->activeActionItemId(), id("a"));

    // Opens b in place of a, closes it and opens it again with no time passing. A close through
    // the toggle starts no guard, so the third call works at once.
    vm->toggleActionItem(id("b"));
    vm->toggleActionItem(id("b"));
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(vm->activeActionItemId(), id("b"));
}

TEST_F(ViewModelTest, OneOpenActionRowAtATime)
{
    history({QStringLiteral("a"), QStringLiteral("b")});
    ClipboardHistoryListModel& list = *vm->displayedList();
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // Asks the model through the role the rows' delegates use, so it checks what the view is told.
    const auto expanded = [&](int row) { return list.data(list.index(row), ClipboardHistoryListModel::IsActionsExpandedRole).toBool(); };

    vm->toggleActionItem(id("a"));
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(vm->activeActionItemId(), id("b"));
    EXPECT_EQ(vm->activeActionItemIdText(), uuidString(id("b")));
    EXPECT_FALSE(expanded(0));
    EXPECT_TRUE(expanded(1));
    // One signal for each toggle. The second spans rows 0 to 1, since a closes and b opens in the
    // same step; arguments 0 and 1 are the first and last changed index.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 0) << "the rows of both a and b changed look";
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 1);

    vm->clearSelection();
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_EQ(vm->lastClosedActionItemId(), std::nullopt) << "clearing is not a close of the row";
}

TEST_F(ViewModelTest, RowClicksPasteThroughThePasteService)
{
    history({QStringLiteral("first"), QStringLiteral("second")});
    vm->toggleActionItem(id("first"));
    // Leaves an anchor and a base behind, so the checks after the paste show that pasting drops
    // both and keeps the selected ids.
    vm->toggleSelection(id("second"));
    vm->paste(id("first"));
    EXPECT_EQ(pasteboardText(), QStringLiteral("first"));
    EXPECT_EQ(vm->activeActionItemId(), id("first")) << "the menu's Paste leaves the row open";
    EXPECT_EQ(vm->anchorItemId(), std::nullopt);
    EXPECT_TRUE(vm->baseSelectedIds().isEmpty());

    // Without this step the second paste would fall within the paste service's debounce and be
    // dropped.
    paste.clock.advanceBy(1s);
    vm->selectItem(id("second"));
    EXPECT_EQ(pasteboardText(), QStringLiteral("second"));
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_EQ(names(vm->selectedItemIds()), QStringList{QStringLiteral("second")}) << "the selection is untouched";

    // The log's length stands for activity: neither a fresh id nor text that is no id may add a
    // line.
    const qsizetype lines = paste.log.lines.size();
    vm->selectItem(QUuid::createUuid());
    vm->selectItem(QStringLiteral("not an id"));
    EXPECT_EQ(paste.log.lines.size(), lines) << "an unknown id pastes nothing";
    EXPECT_EQ(defaults->number(QStringLiteral("successfulPasteCount")), 2.0);
}

TEST_F(ViewModelTest, QmlFacingFieldsFollowTheState)
{
    history({QStringLiteral("a"), QStringLiteral("b")});
    // These count notifications, so a property that is announced without having changed, or
    // changes unannounced, fails the sizes below.
    QSignalSpy all(vm.get(), &ClipboardHistoryViewModel::allSelectedChanged);
    QSignalSpy bar(vm.get(), &ClipboardHistoryViewModel::isBatchBarShownChanged);
    EXPECT_FALSE(vm->allSelected());
    vm->setSelectionMode(true);
    EXPECT_TRUE(vm->isBatchBarShown());
    EXPECT_EQ(vm->selectedCount(), 0) << "entering the mode selects nothing";
    vm->selectAll();
    EXPECT_TRUE(vm->allSelected());
    EXPECT_EQ(names(vm->selectedItemIds()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(vm->isSelected(uuidString(id("a"))));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(vm->displayedList()->data(vm->displayedList()->index(row), ClipboardHistoryListModel::IsInMultiSelectRole),
                  QVariant(true)) << "row " << row;
    // Adds a third item to the two that are there. Select all took the items displayed at that
    // time, so the new one is not selected.
    history({QStringLiteral("new")});
    EXPECT_FALSE(vm->allSelected()) << "one more item displayed than selected";
    // Once when all became selected and once when the new item arrived.
    EXPECT_EQ(all.size(), 2);
    vm->clearSelection();
    EXPECT_FALSE(vm->isBatchBarShown());
    // Shown on entering the mode, hidden by the clear. Select all came while the bar was already
    // up and so adds no signal.
    EXPECT_EQ(bar.size(), 2);
}

// The panel root makes the model from QML and hands it the store afterwards.
TEST_F(ViewModelTest, StoreCanBeSetLater)
{
    history({QStringLiteral("a")});
    // A second view model without a store. It borrows the fixture's store later and, being local,
    // is gone before the fixture gives that store up.
    ClipboardHistoryViewModel late;
    EXPECT_EQ(late.displayedItems(), nullptr);
    QSignalSpy changed(&late, &ClipboardHistoryViewModel::storeChanged);
    // Set before there is anything to search: the query must be kept and applied when the store
    // arrives, which gives no rows rather than one.
    late.setSearchQuery(QStringLiteral("zzz"));
    late.setStore(store.get());
    EXPECT_EQ(changed.size(), 1);
    ASSERT_NE(late.displayedItems(), nullptr);
    EXPECT_EQ(late.displayedItems()->rowCount(), 0) << "the query typed before applies";
    late.setSearchQuery({});
    EXPECT_EQ(late.displayedItems()->rowCount(), 1);
}
