/*
 * Drives the favourites view model through lists of user actions and checks the list, the
 * selection, the open row, the texts and the pasteboard. In the table tests a string such as
 * "click b;shift d" goes through runAll() to run(), which acts on the view model or the store; a
 * click goes first through clickCard(), where ItemCardRules turns it into view model calls. Items
 * are named by their one-letter texts, and id() and name() convert between text and id. Time is
 * the fixture's fake clock, so each test decides how far apart two actions are.
 */
#include "FavoritesTestSupport.h"

#include "Features/ClipboardHistory/ItemCardRules.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

// SetUp() has already made a view model by the time a test body starts. Calling makeViewModel()
// after history() gives one that finds its items present; a test that adds items without calling
// it again watches them arrive in a living tab.
class FavoritesViewModelTest : public FavoritesTest {
protected:
    // A click on a card's text: what the card reports for it, as the tab's view wires it.
    void clickCard(const QUuid& item, Qt::KeyboardModifiers modifiers = {})
    {
        // The whole state is read before the first callback runs, so the rules decide on what the
        // user saw at the click. With row c open, a click on d has isActionsExpanded false and
        // anyActionsExpanded true, and outside selection mode that click only closes the row.
        ItemCardRules::PressState press;
        press.modifiers = modifiers;
        press.isSelectionMode = vm->isSelectionMode();
        press.isInMultiSelect = vm->selectedItemIds().contains(item);
        press.isActionsExpanded = vm->activeActionItemId() == item;
        press.anyActionsExpanded = vm->activeActionItemId().has_value();
        // One click can yield more than one callback: in selection mode with another row open, the
        // card is toggled and the row is closed as well.
        for (const ItemCardRules::Callback callback : ItemCardRules::contentClick(press, {})) {
            switch (callback) {
            case ItemCardRules::Callback::select: vm->select(item); break;
            case ItemCardRules::Callback::toggleMultiSelect:
            case ItemCardRules::Callback::commandSelect: vm->toggleMultiSelect(item); break;
            case ItemCardRules::Callback::shiftSelect: vm->selectRange(item); break;
            case ItemCardRules::Callback::closeActions: vm->closeActionItem(); break;
            // A callback that a click on the text is not expected to give fails the test instead
            // of being dropped unnoticed.
            default: ADD_FAILURE() << qPrintable(ItemCardRules::name(callback)); break;
            }
        }
    }
    // One user action on the tab or the store.
    void run(const QString& step)
    {
        // The word before the first space picks the action. "star" and "unstar" are the same
        // toggle, so the item's state before the step decides which one happens. "esc" also
        // requires the view model to report the key as used, even when nothing is left to clear,
        // as in "cmd c;esc;esc".
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        // The argument is the rest of the step, spaces included; it is empty for a step such as
        // "all" or "esc".
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (op == QLatin1String("click"))
            clickCard(id(arg));
        else if (op == QLatin1String("cmd"))
            clickCard(id(arg), Qt::ControlModifier);
        else if (op == QLatin1String("shift"))
            clickCard(id(arg), Qt::ShiftModifier);
        else if (op == QLatin1String("select"))
            vm->toggleSelectionMode();
        else if (op == QLatin1String("open"))
            vm->toggleActionItem(id(arg));
        else if (op == QLatin1String("close"))
            vm->closeActionItem();
        else if (op == QLatin1String("unstar") || op == QLatin1String("star"))
            vm->toggleFavorite(id(arg));
        else if (op == QLatin1String("pin"))
            vm->togglePin(id(arg));
        else if (op == QLatin1String("delete"))
            vm->deleteItem(id(arg));
        else if (op == QLatin1String("paste"))
            vm->paste(id(arg));
        else if (op == QLatin1String("esc"))
            EXPECT_TRUE(vm->escapePressed());
        else if (op == QLatin1String("all"))
            vm->selectAll();
        else if (op == QLatin1String("done"))
            vm->done();
        else if (op == QLatin1String("copy"))
            vm->copySelected();
        else if (op == QLatin1String("recopy")) {
            // The copy is dated a second after the fixture's last time, so it is newer than what
            // the store holds.
            now = now.addSecs(1);
            // A new id with the hash of the same text stands for copying that text again. "recopy
            // d" must leave a single d, moved to the top and still listed as a favourite.
            store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, arg, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, false, false, false,
                                     ContentHasher::hash(arg)));
        } else if (op == QLatin1String("new")) {
            // Adds one item on top of the present history, and takes the same "*" and "^" endings
            // as history().
            history({arg});
        } else if (op == QLatin1String("clear"))
            store->clearAll();
        else
            ADD_FAILURE() << "unknown step " << step.toStdString();
        // This also means that steps in a table can never fall within the 0.25 s reopen guard; the
        // guard's own test calls the view model directly.
        paste.clock.advanceBy(1s); // past the reopen guard and the paste service's debounce
    }

    // Runs the steps from left to right on the same view model and store, each on the state the
    // last one left. An empty string runs nothing, which the cases without steps use.
    void runAll(const char* steps)
    {
        for (const QString& step : QString::fromUtf8(steps).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            run(step);
    }

    // Every row shows the view model's state through its roles.
    void expectRowsMatchState()
    {
        QAbstractListModel& list = *vm->favorites();
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex index = list.index(row);
            const QUuid uuid = vm->favoritesList()->idAt(row);
            SCOPED_TRACE(name(uuid).toStdString());
            // The view model's state is compared with each row's id, so with nothing highlighted
            // every row must answer false. A row that missed its change signal is not what this
            // finds: the roles are read afresh.
            EXPECT_EQ(list.data(index, FavoritesListModel::IsSelectedRole).toBool(), vm->selectedItemId() == uuid);
            EXPECT_EQ(list.data(index, FavoritesListModel::IsInMultiSelectRole).toBool(),
                      vm->selectedItemIds().contains(uuid));
            EXPECT_EQ(list.data(index, FavoritesListModel::IsActionsExpandedRole).toBool(),
                      vm->activeActionItemId() == uuid);
            const std::optional<ClipboardItem> item = itemIn(list.data(index, ClipboardItemModel::ItemRole));
            // Stops this helper before the empty optional is read; the calling test goes on with
            // its next statement.
            ASSERT_TRUE(item);
            EXPECT_EQ(item->id, uuid);
        }
    }
};

} // namespace

// Which items the tab lists and in which order, as the history changes under it. The list
// follows by row changes (checked by the model tester), never by a reset.
TEST_F(FavoritesViewModelTest, ListsStarredItemsInStoreOrder)
{
    // `history` uses the "*" and "^" endings of history(), newest item first. `shown` is the list
    // expected after the steps, where "" means an empty tab.
    struct Case {
        const char* name;
        const char* history;
        const char* steps;
        const char* shown;
    };
    // Two cases are easy to misread. In "star d;star b" the items are starred in the opposite
    // order to the list, yet both land at their place in the history: a,b,c,d. In "clear" the
    // stars of a and c do not protect them; only the pin keeps b.
    const Case cases[] = {
        {"only starred items, newest first", "a*,b,c*,d,e*", "", "a,c,e"},
        {"a pinned favourite is not lifted", "a*,b,c^,d*", "", "a,c,d"},
        {"pinning one changes nothing of the order", "a*,b*,c*", "pin c", "a,b,c"},
        {"starring from the history adds it in place", "a*,b,c*,d", "star d;star b", "a,b,c,d"},
        {"unstarring from the tab removes it", "a*,b*,c*", "unstar b", "a,c"},
        {"unstarring every one empties the tab", "a*,b*", "unstar a;unstar b", ""},
        {"deleting removes it", "a*,b*,c*", "delete a", "b,c"},
        {"copying a favourite again moves it to the top", "a*,b,c*,d*", "recopy d", "d,a,c"},
        {"a new copy is not listed", "a*,b*", "new x", "a,b"},
        {"clearing keeps only pinned favourites", "a*,b^,c*,d", "clear", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.clear();
        // clearAll() spares pinned items, so the pins of the last case are taken off first;
        // otherwise the c pinned in one case would turn up in the next. The loop walks its own
        // copy of the list, because togglePin() changes the store it came from.
        for (const ClipboardItem& item : QList<ClipboardItem>(store->items())) {
            if (item.isPinned)
                store->togglePin(item.id);
        }
        store->clearAll();
        history(split(c.history));
        makeViewModel();
        // The tester and the spy watch this view model's list, so they are made after
        // makeViewModel(), and the reset count is read before the next call replaces it. Warning
        // mode reports through Qt's log, whereas the default mode reports through a Qt Test run,
        // and these are GoogleTest cases.
        QAbstractItemModelTester tester(vm->favorites(), QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy resets(vm->favorites(), &QAbstractItemModel::modelReset);
        runAll(c.steps);
        EXPECT_EQ(shown(), split(c.shown));
        EXPECT_EQ(vm->favoritesCount(), shown().size());
        EXPECT_EQ(vm->countBadgeText(), QString::number(shown().size()));
        EXPECT_EQ(resets.count(), 0);
        // A fresh tab over the same store lists the same.
        makeViewModel();
        EXPECT_EQ(shown(), split(c.shown));
    }
}

// The rules of the selection, the highlight and the open row, step by step over a real store.
TEST_F(FavoritesViewModelTest, SelectionHighlightAndEscapeTable)
{
    // In `highlight`, `anchor` and `open`, "-" means none; in `selected` and `base`, "" means an
    // empty set. The anchor is the card a Shift range starts from, and the base is the set that
    // range is added to. Sets are written in alphabetical order, whatever the order of the clicks.
    struct Case {
        const char* name;
        const char* steps;
        const char* highlight;
        const char* selected;
        const char* anchor;
        const char* base;
        bool selectionMode;
        const char* open;
    };
    // Trace of "cmd e;cmd b;shift c;shift a": the two Ctrl-clicks leave anchor b and base b,e.
    // Shift on c gives the base plus b to c, so b,c,e. Shift on a starts again from the same base
    // and adds a to b, so a,b,e: c drops out because a Shift click changes neither anchor nor base
    // here.
    const Case cases[] = {
        {"a plain click highlights and does not paste", "click b", "b", "", "b", "b", false, "-"},
        {"clicking the highlighted card removes the highlight, keeps the anchor", "click b;click b", "-", "", "b",
         "", false, "-"},
        {"Shift after a plain click selects the range and keeps the highlight", "click b;shift d", "b", "b,c,d",
         "b", "b", true, "-"},
        {"Shift after un-highlighting still ranges from that card", "click b;click b;shift d", "-", "b,c,d", "b",
         "", true, "-"},
        {"Shift without an anchor selects the card alone", "shift c", "-", "c", "c", "", true, "-"},
        {"Shift whose anchor was unstarred toggles instead", "cmd b;unstar b;shift d", "-", "b,d", "d", "b,d",
         true, "-"},
        {"a second Shift range replaces the first", "cmd e;cmd b;shift c;shift a", "-", "a,b,e", "b", "b,e", true,
         "-"},
        {"Command-click enters selection mode", "cmd c", "-", "c", "c", "c", true, "-"},
        {"emptying the set keeps selection mode", "cmd c;cmd c", "-", "", "c", "", true, "-"},
        {"in selection mode a plain click toggles", "select;click c;click d", "-", "c,d", "d", "c,d", true, "-"},
        {"Select then Done leaves the highlight", "click a;select;cmd c;select", "a", "", "-", "", false, "-"},
        {"a plain click while a row is open only closes it", "open c;click d", "-", "", "-", "", false, "-"},
        // In selection mode the card toggles; as any click in the list, it closes an open row too.
        {"a plain click in selection mode with a row open toggles and closes it", "select;open c;click d", "-", "d",
         "d", "d", true, "-"},
        {"a Ctrl-click with a row open selects and closes it", "open b;cmd c", "-", "c", "c", "c", true, "-"},
        {"opening one row closes the other", "open c;open d", "-", "", "-", "", false, "d"},
        {"paste from a card drops highlight and anchor, keeps the selection", "click a;cmd b;paste c", "-", "b",
         "-", "", true, "-"},
        {"the first Escape closes only the open row", "click a;cmd c;open d;esc", "a", "c", "c", "c", true, "-"},
        {"the second Escape clears the highlight and the selection", "click a;cmd c;open d;esc;esc", "-", "", "-",
         "", false, "-"},
        {"a third Escape changes nothing", "cmd c;esc;esc", "-", "", "-", "", false, "-"},
        {"an unstarred selected card stays selected and counted", "cmd b;cmd c;unstar b", "-", "b,c", "c", "b,c",
         true, "-"},
        {"selection mode survives the last favourite leaving", "select;unstar a;unstar b;unstar c;unstar d;unstar e",
         "-", "", "-", "", true, "-"},
        {"select all from nothing", "all", "-", "a,b,c,d,e", "a", "a,b,c,d,e", false, "-"},
        {"deselect all keeps selection mode", "select;all;all", "-", "", "-", "", true, "-"},
        {"select all replaces a selected unlisted id", "cmd x;all", "-", "a,b,c,d,e", "a",
         "a,b,c,d,e", true, "-"},
        {"Done ends the mode but leaves the highlight and open row", "click a;cmd c;open b;done", "a", "", "-", "",
         false, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.clear();
        // Nothing in this table is pinned, so clearAll() is enough to empty the store.
        store->clearAll();
        // Five listed favourites, and x, which is in the history but not in the tab, for the case
        // that selects an unlisted id.
        history(split("a*,b*,c*,d*,e*,x"));
        makeViewModel();
        runAll(c.steps);
        EXPECT_EQ(name(vm->selectedItemId()), QString::fromUtf8(c.highlight));
        EXPECT_EQ(names(vm->selectedItemIds()), split(c.selected));
        EXPECT_EQ(name(vm->anchorItemId()), QString::fromUtf8(c.anchor));
        EXPECT_EQ(names(vm->baseSelectedIds()), split(c.base));
        EXPECT_EQ(vm->isSelectionMode(), c.selectionMode);
        // Either condition brings the bar. "all" from nothing leaves selection mode off, yet its
        // five selected items show the bar; "select;all;all" leaves nothing selected, and the mode
        // alone keeps it.
        EXPECT_EQ(vm->isBarShown(), c.selectionMode || !vm->selectedItemIds().isEmpty());
        EXPECT_EQ(name(vm->activeActionItemId()), QString::fromUtf8(c.open));
        EXPECT_EQ(vm->selectedCount(), vm->selectedItemIds().size());
        expectRowsMatchState();
        // The expectation is taken from the steps themselves: a key press must be logged exactly
        // when the case has a "paste" step, so clicks and Escape are checked for not pasting too.
        const bool pasted = QString::fromUtf8(c.steps).contains(QLatin1String("paste"));
        EXPECT_EQ(!paste.log.lines.filter(QStringLiteral("key-down")).isEmpty(), pasted)
            << "only a paste from a card's menu pastes";
        // The log outlives the case; a key press left in it would fail the next case, which
        // expects none.
        paste.log.lines.clear();
    }
}

// Reopening the row that a click closed is held back for strictly less than 0.25 s (the
// timing is OpenActionRow's); closes by the toggle, by Escape and by the tab leaving record
// nothing.
TEST_F(FavoritesViewModelTest, ReopenGuardIsStrictQuarterSecond)
{
    history(split("a*,b*"));
    makeViewModel();
    vm->toggleActionItem(id("a"));
    ASSERT_EQ(name(vm->activeActionItemId()), QStringLiteral("a"));
    // This close is the one that records the row and the time from which the guard counts.
    vm->closeActionItem();
    EXPECT_EQ(name(vm->lastClosedActionItemId()), QStringLiteral("a"));
    // At 240 ms the toggle is refused. Ten more milliseconds make exactly 250, which is no longer
    // less than 0.25 s, so the row opens. It also shows that the refused try did not restart the
    // guard, since only 10 ms have passed since then.
    paste.clock.advanceBy(240ms);
    vm->toggleActionItem(id("a"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("-"));
    paste.clock.advanceBy(10ms);
    vm->toggleActionItem(id("a"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("a"));

    // Closes by the toggle itself, by Escape and by the tab leaving record nothing.
    vm->viewDisappeared();
    paste.clock.advanceBy(1s);
    // Open, close, open, with the clock standing still from here to the end. Had the closing
    // toggle been recorded, the third call would come 0 ms after it and be refused, leaving no row
    // open.
    vm->toggleActionItem(id("b"));
    vm->toggleActionItem(id("b"));
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("b"));
    EXPECT_TRUE(vm->escapePressed());
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("b"));
    vm->viewDisappeared();
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("-"));
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("b"));
    // Still the row from closeActionItem() at the start, although b has been closed three times
    // since.
    EXPECT_EQ(name(vm->lastClosedActionItemId()), QStringLiteral("a"));
}

// The panel about to open clears the highlight, the selection and the mode, keeps an open row
// and reads the row density again; a density change alone reads it too.
TEST_F(FavoritesViewModelTest, WindowWillOpenResetsSelectionButKeepsTheOpenRow)
{
    history(split("a*,b*,c*"));
    makeViewModel();
    EXPECT_EQ(vm->interfaceStyleRawValue(), QStringLiteral("Comfortable"));
    // These three calls give each field checked below something to lose: highlight a, anchor and
    // base b, selection b,c, and selection mode on.
    vm->select(id("a"));
    vm->toggleMultiSelect(id("b"));
    vm->selectRange(id("c"));
    paste.clock.advanceBy(1s);
    vm->toggleActionItem(id("c"));
    // The view model gets the density through a callback that returns this field. Changing the
    // field signals nothing, so the new value is picked up when a notification makes the view
    // model read it again.
    style = InterfaceStyle::compact;
    QSignalSpy styleChanges(vm.get(), &FavoritesViewModel::interfaceStyleChanged);

    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);

    EXPECT_EQ(name(vm->selectedItemId()), QStringLiteral("-"));
    EXPECT_TRUE(vm->selectedItemIds().isEmpty());
    EXPECT_TRUE(vm->baseSelectedIds().isEmpty());
    EXPECT_EQ(name(vm->anchorItemId()), QStringLiteral("-"));
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_FALSE(vm->isBarShown());
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("c"));
    EXPECT_EQ(vm->interfaceStyleRawValue(), QStringLiteral("Compact"));
    EXPECT_EQ(styleChanges.count(), 1);
    expectRowsMatchState();

    style = InterfaceStyle::spacious;
    NotificationCenter::defaultCenter().post(Notifications::interfaceStyleChanged);
    EXPECT_EQ(vm->interfaceStyleRawValue(), QStringLiteral("Spacious"));
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("c"));

    // A tab that is gone hears nothing.
    vm.reset();
    // There is nothing to compare here: an observer still registered would be called on the
    // destroyed view model, so the test passes by getting through this call.
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
}

// The header's button and empty state as the mode and the list draw them.
TEST_F(FavoritesViewModelTest, HeaderAndEmptyStateTexts)
{
    makeViewModel();
    EXPECT_EQ(vm->favoritesCount(), 0);
    EXPECT_EQ(vm->title(), QStringLiteral("Favorites"));
    EXPECT_EQ(vm->emptyTitle(), QStringLiteral("No favorites yet"));
    EXPECT_EQ(vm->emptyMessage(), QStringLiteral("Star items in your clipboard to\nkeep them here permanently."));
    EXPECT_EQ(vm->selectButtonText(), QStringLiteral("Select"));
    EXPECT_EQ(vm->selectButtonSymbol(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(vm->selectButtonTooltip(), QStringLiteral("Select multiple items to paste or copy"));
    EXPECT_EQ(vm->selectButtonAccessibleName(), QStringLiteral("Select multiple items"));
    EXPECT_EQ(vm->selectButtonAccessibleHint(),
              QStringLiteral("Allows choosing multiple favorite items to copy, delete, or paste"));
    QSignalSpy modes(vm.get(), &FavoritesViewModel::isSelectionModeChanged);
    vm->toggleSelectionMode();
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(vm->selectButtonText(), QStringLiteral("Done"));
    EXPECT_EQ(vm->selectButtonSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(vm->selectButtonTooltip(), QStringLiteral("Exit selection mode"));
    EXPECT_EQ(vm->selectButtonAccessibleName(), QStringLiteral("Done, exit selection mode"));
    EXPECT_EQ(vm->selectButtonAccessibleHint(), QStringLiteral("Exits multi-selection mode"));

    QSignalSpy counts(vm.get(), &FavoritesViewModel::favoritesCountChanged);
    // history() adds from the last text to the first, so the unstarred b arrives before a. The
    // count must be signalled once, for a alone.
    history(split("a*,b"));
    EXPECT_EQ(vm->favoritesCount(), 1);
    EXPECT_EQ(counts.count(), 1);
}

// The bar's count, texts and enabled states.
TEST_F(FavoritesViewModelTest, BatchBarTextsAndEnabledStates)
{
    makeViewModel();
    // The reference belongs to the present view model, so makeViewModel() must not be called again
    // in this test; the items are added under the living tab instead.
    const BatchActionBarModel& bar = *vm->batchBar();
    // Nothing listed, nothing selected: all selected by the count rule.
    EXPECT_TRUE(bar.allSelected());
    EXPECT_EQ(bar.selectAllSymbol(), QStringLiteral("checklist.checked"));
    EXPECT_EQ(bar.selectAllTooltip(), QStringLiteral("Deselect All"));
    // Since 0 of 0 counts as all selected, this takes the deselecting branch and the selection
    // stays empty.
    vm->selectAll();
    EXPECT_EQ(bar.selectedCount(), 0);

    history(split("a*,b*,c*,d"));
    QSignalSpy changes(&bar, &BatchActionBarModel::changed);
    struct Case {
        const char* steps;
        int count;
        bool all;
    };
    // The cases build on one another, with no reset between them: none, then a, then a,b,c. The
    // last makes 3 selected of 3 listed, as d is not starred.
    const Case cases[] = {{"select", 0, false}, {"cmd a", 1, false}, {"cmd b;cmd c", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        runAll(c.steps);
        const QString n = QString::number(c.count);
        EXPECT_EQ(bar.selectedCount(), c.count);
        EXPECT_EQ(bar.countText(), n);
        // The number is put in front of fixed words, so one selected item reads "1 items
        // selected".
        EXPECT_EQ(bar.countLabel(), n + QStringLiteral(" items selected"));
        EXPECT_EQ(bar.hasSelection(), c.count > 0);
        EXPECT_EQ(bar.allSelected(), c.all);
        EXPECT_EQ(bar.selectAllSymbol(), c.all ? QStringLiteral("checklist.checked") : QStringLiteral("checklist"));
        EXPECT_EQ(bar.selectAllTooltip(), c.all ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
        EXPECT_EQ(bar.selectAllLabel(), c.all ? QStringLiteral("Deselect all items") : QStringLiteral("Select all items"));
        EXPECT_EQ(bar.copyLabel(), QStringLiteral("Copy ") + n + QStringLiteral(" selected items"));
        EXPECT_EQ(bar.deleteLabel(), QStringLiteral("Delete ") + n + QStringLiteral(" selected items"));
        EXPECT_EQ(bar.pasteLabel(), QStringLiteral("Paste ") + n + QStringLiteral(" selected items"));
    }
    // A lower bound only, because a case may have several steps and a step may signal more than
    // once.
    EXPECT_GE(changes.count(), 3);
    // The favourites' own words, the rest as the history's.
    const std::pair<const char*, const char*> texts[] = {
        {"selectAllHint", "Toggles selection for all favorite items"},
        {"copyTooltip", "Copy selected items to clipboard"},
        {"copyHint", "Copies selected favorite items to clipboard"},
        {"deleteTooltip", "Delete selected items"},
        {"deleteHint", "Permanently deletes selected items from history"},
        {"pasteTooltip", "Paste all selected items (Return)"},
        {"pasteHint", "Inserts all selected favorite items into active application"},
        {"doneTooltip", "Done / Exit Selection Mode (Esc)"},
        {"doneLabel", "Done, exit selection mode"},
        {"doneHint", "Clears selection and closes action bar"},
    };
    // Read by name through Qt's property system. A misspelt or absent property gives an invalid
    // QVariant, hence an empty string, and fails the comparison.
    for (const auto& [name, text] : texts)
        EXPECT_EQ(bar.property(name).toString(), QString::fromUtf8(text)) << name;

    // An unstarred selected item is still counted.
    vm->toggleFavorite(id("c"));
    EXPECT_EQ(bar.selectedCount(), 3);
    EXPECT_TRUE(bar.hasSelection());
    // Being all selected means that the two counts are equal, not that there are at least as many
    // selected as listed.
    EXPECT_FALSE(bar.allSelected()) << "3 selected, 2 listed";
}

// With nothing selected, Copy, Paste and Return do nothing.
TEST_F(FavoritesViewModelTest, DisabledActionsDoNothing)
{
    history(split("a*,b*"));
    makeViewModel();
    vm->toggleSelectionMode();
    vm->copySelected();
    vm->pasteSelected();
    // False leaves the key to others. What counts is whether anything is selected, not whether it
    // can be pasted: with only unlisted ids selected, Return is used although nothing is pasted.
    EXPECT_FALSE(vm->returnPressed());
    EXPECT_TRUE(paste.log.lines.isEmpty()) << paste.log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(store->count(), 2);
    EXPECT_TRUE(vm->isSelectionMode()) << "the bar stays";

    // Outside the bar Return is not the tab's.
    vm->toggleSelectionMode();
    EXPECT_FALSE(vm->returnPressed());
}

// Copy and Paste take the listed selected items in list order and skip unlisted ones; with
// none listed they leave everything as it is.
TEST_F(FavoritesViewModelTest, CopyAndPasteTakeListedItemsInListOrder)
{
    history(split("a*,b*,c*,d*,x"));
    makeViewModel();
    vm->toggleMultiSelect(id("d"));
    vm->toggleMultiSelect(id("a"));
    vm->toggleMultiSelect(id("c"));
    // Leaves c selected but no longer listed, which is what the copy below has to skip.
    vm->toggleFavorite(id("c"));
    clickCard(id("b")); // toggles in selection mode
    vm->toggleMultiSelect(id("b"));
    vm->toggleActionItem(id("b"));
    EXPECT_EQ(names(vm->selectedItemIds()), split("a,c,d"));
    vm->copySelected();
    // The items were picked as d, a, c. The text follows the list instead, one item to a line, and
    // c is left out.
    EXPECT_EQ(pasteboardText(), QStringLiteral("a\nd"));
    EXPECT_TRUE(vm->selectedItemIds().isEmpty());
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(name(vm->activeActionItemId()), QStringLiteral("b")) << "the bar leaves open rows alone";
    EXPECT_TRUE(paste.log.lines.filter(QStringLiteral("hide-panel")).isEmpty()) << "a copy keeps the panel";

    // Gets past the paste service's debounce, which the copy just made may have started; the log
    // is then emptied so that what it holds comes from the paste below.
    paste.clock.advanceBy(1s);
    paste.log.lines.clear();
    vm->toggleMultiSelect(id("d"));
    vm->toggleMultiSelect(id("b"));
    EXPECT_TRUE(vm->returnPressed());
    // Carries out what the paste has left waiting on the fake clock, before the log is searched
    // for the hidden panel and the key press.
    paste.clock.runAll();
    EXPECT_EQ(pasteboardText(), QStringLiteral("b\nd"));
    EXPECT_FALSE(paste.log.lines.filter(QStringLiteral("hide-panel")).isEmpty());
    EXPECT_FALSE(paste.log.lines.filter(QStringLiteral("key-down")).isEmpty());
    EXPECT_TRUE(vm->selectedItemIds().isEmpty());
    EXPECT_FALSE(vm->isSelectionMode());

    // Only unlisted ids selected: nothing happens, the selection and mode stay.
    paste.clock.advanceBy(1s);
    paste.log.lines.clear();
    // c lost its star above and x never had one, so the selection is not empty but has nothing
    // listed in it.
    vm->toggleMultiSelect(id("c"));
    vm->toggleMultiSelect(id("x"));
    vm->copySelected();
    vm->pasteSelected();
    EXPECT_TRUE(vm->returnPressed()) << "Paste is enabled: the key is used";
    EXPECT_TRUE(paste.log.lines.isEmpty());
    EXPECT_EQ(names(vm->selectedItemIds()), split("c,x"));
    EXPECT_TRUE(vm->isSelectionMode());
}

// Delete removes every selected item from the history, listed or not, without asking.
TEST_F(FavoritesViewModelTest, DeleteRemovesSelectedItemsFromHistory)
{
    history(split("a*,b*,c*,x"));
    makeViewModel();
    // c is highlighted but not selected, to show that deleting goes by the selection alone.
    vm->select(id("c"));
    vm->toggleMultiSelect(id("a"));
    vm->toggleMultiSelect(id("x"));
    vm->deleteSelected();
    EXPECT_EQ(shown(), split("b,c"));
    // shown() cannot tell whether x is gone, since the tab never listed it, so the whole history
    // is read from the store.
    QStringList left;
    for (const ClipboardItem& item : store->items())
        left.append(item.text.value_or(QString()));
    EXPECT_EQ(left, split("b,c"));
    EXPECT_TRUE(vm->selectedItemIds().isEmpty());
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(name(vm->selectedItemId()), QStringLiteral("c")) << "the highlight stays";
    // Gone from the database too.
    ClipboardStore reloaded(ClipboardRepository(manager.db()));
    EXPECT_EQ(reloaded.count(), 2);
}
