// The history tab's rules without drawing: Escape and Return, the header's buttons, the
// reset at each panel opening, the choice of list or placeholder, the batch bar's texts.
#include "HistoryTestSupport.h"

#include "Features/ClipboardHistory/BatchActionBarModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewState.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

#include <QSignalSpy>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;
using Content = ClipboardHistoryViewState::Content;
using Escape = ClipboardHistoryViewState::EscapeResult;

namespace {

// Calls the view state's actions as the tab would and checks what they did to the view model, the
// pasteboard and the store. The view model holds the selection, the query and the open action row;
// the view state decides from them what a key or click does and which content and texts to show.
// The view model's scheduler is the fixture's clock, so time passes for it when a test advances
// that clock. The last two tests load long histories and run the event loop, to see what the tab
// shows before all rows or search results are in.
class HistoryViewStateTest : public HistoryTest {
protected:
    void SetUp() override
    {
        // The base makes the view model that the state is bound to, so it has to run first.
        HistoryTest::SetUp();
        state.setViewModel(vm.get());
    }
    void saveStyle(InterfaceStyle style)
    {
        // Loaded, changed and saved whole, so that the other settings stay as they were. The
        // repository is shared, so a test that changes the style puts it back.
        AppSettings settings = SettingsRepository::shared().load();
        settings.interfaceStyle = style;
        SettingsRepository::shared().save(settings);
    }
    // A member of the derived class, so it is destroyed before the view model it points to.
    ClipboardHistoryViewState state;
};

} // namespace

TEST_F(HistoryViewStateTest, EscapeUndoesOneLevelPerPress)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    vm->toggleSelection(id("a"));
    vm->toggleSelection(id("b"));
    // Opened after the two selections, so that a selection and an open row exist together and the
    // order of the undoing can be seen.
    vm->toggleActionItem(id("c"));

    EXPECT_EQ(state.escape(), Escape::closedActionRow);
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_EQ(vm->selectedCount(), 2) << "the first Escape leaves the selection";
    EXPECT_TRUE(vm->isSelectionMode());

    EXPECT_EQ(state.escape(), Escape::clearedSelection);
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_FALSE(vm->isBatchBarShown());

    // With nothing left to undo the answer is still clearedSelection, so a caller cannot tell from
    // it that something changed.
    EXPECT_EQ(state.escape(), Escape::clearedSelection);
    EXPECT_EQ(vm->selectedCount(), 0) << "a third changes nothing";
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(store->count(), 3);
}

TEST_F(HistoryViewStateTest, ReturnPastesOnlyWithASelection)
{
    history({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // The log's length is compared later to show that the refused presses did not touch the paste
    // service.
    const qsizetype lines = paste.log.lines.size();
    EXPECT_FALSE(state.returnPressed()) << "no bar";
    // Selection mode alone shows the bar with a count of 0, and that is not enough for Return to
    // paste.
    vm->setSelectionMode(true);
    EXPECT_FALSE(state.returnPressed()) << "bar with a count of 0";
    EXPECT_EQ(paste.log.lines.size(), lines);

    // Selected out of display order; the paste follows the list.
    vm->toggleSelection(id("three"));
    // The selection order is three, one, while the list runs one, two, three. The pasted text is
    // "one\nthree", joined by a line break.
    vm->toggleSelection(id("one"));
    EXPECT_TRUE(state.returnPressed());
    EXPECT_EQ(pasteboardText(), QStringLiteral("one\nthree"));
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_FALSE(vm->isBatchBarShown());
    // Whatever the paste scheduled for the next second has run by now, so the refusal comes from
    // the empty selection.
    paste.clock.advanceBy(1s);
    EXPECT_FALSE(state.returnPressed()) << "the paste ended the selection";
}

TEST_F(HistoryViewStateTest, PanelOpeningClearsTheSelectionKeepsTheQueryAndRereadsTheDensity)
{
    saveStyle(InterfaceStyle::comfortable);
    // A state of its own, made after the style is saved, since the style is read when the view
    // model is set. The fixture's state was set up before that.
    ClipboardHistoryViewState fresh;
    fresh.setViewModel(vm.get());
    EXPECT_EQ(fresh.interfaceStyle(), QStringLiteral("Comfortable"));

    history({QStringLiteral("alpha"), QStringLiteral("beta")});
    // "a" matches both alpha and beta, so the selected item and the one with the open row are both
    // in the list.
    vm->setSearchQuery(QStringLiteral("a"));
    vm->toggleSelection(id("alpha"));
    vm->toggleActionItem(id("beta"));
    saveStyle(InterfaceStyle::spacious);
    EXPECT_EQ(fresh.interfaceStyle(), QStringLiteral("Comfortable")) << "read once at installation";

    // The expectations follow at once, without the event loop, so observers have to act within
    // post().
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_EQ(vm->searchQuery(), QStringLiteral("a"));
    EXPECT_EQ(fresh.interfaceStyle(), QStringLiteral("Spacious"));
    saveStyle(InterfaceStyle::comfortable);
}

TEST_F(HistoryViewStateTest, ListOrPlaceholder)
{
    struct Case {
        const char* name;
        QStringList items;
        const char* query;
        Content content;
    };
    // Whether there is a query decides between the two placeholders: an empty history with "" is
    // empty, with "x" or with two spaces it is noResults.
    const std::vector<Case> cases{
        {"no items, no query", {}, "", Content::empty},
        {"no items, a query", {}, "x", Content::noResults},
        {"no items, spaces only", {}, "  ", Content::noResults},
        {"items, no query", {QStringLiteral("apple")}, "", Content::list},
        {"items, a query matching none", {QStringLiteral("apple")}, "zebra", Content::noResults},
        {"items, a query matching one", {QStringLiteral("apple")}, "app", Content::list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: the last one's items go, then its query, and the new
        // query is set once the new items are in.
        store->clearAll();
        vm->setSearchQuery(QString());
        history(c.items);
        vm->setSearchQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(state.content(), c.content);
    }

    // Deleting the query brings the list back; Clear all leaves pinned items.
    store->clearAll();
    history({QStringLiteral("kept"), QStringLiteral("gone")});
    vm->setSearchQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(state.content(), Content::noResults);
    EXPECT_EQ(state.emptyTitle(), QStringLiteral("No results"));
    vm->setSearchQuery(QString());
    EXPECT_EQ(state.content(), Content::list);
    // One item is pinned and one is not, so the same button first leaves a row and, after the
    // unpin, leaves none.
    vm->togglePin(id("kept"));
    state.clearAllClicked();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(state.content(), Content::list);
    vm->togglePin(id("kept"));
    state.clearAllClicked();
    EXPECT_EQ(state.content(), Content::empty);
    EXPECT_EQ(state.emptyTitle(), QStringLiteral("No clipboard history"));
    EXPECT_EQ(state.emptyMessage(), QStringLiteral("Copied text, URLs, and images\nwill appear here."));
}

TEST_F(HistoryViewStateTest, SelectButtonClicksAndSearchEditsCloseTheOpenRow)
{
    history({QStringLiteral("a"), QStringLiteral("b")});
    // A row is open before the click, so that entering selection mode has something to close.
    vm->toggleActionItem(id("a"));
    state.selectButtonClicked();
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_TRUE(vm->isSelectionMode());
    EXPECT_EQ(vm->selectedCount(), 0) << "entering the mode selects nothing";
    EXPECT_TRUE(vm->isBatchBarShown());
    // Space below the last card for the batch bar, and 0 again once the bar is gone.
    EXPECT_EQ(state.listBottomPadding(), 58);
    EXPECT_EQ(state.selectButtonText(), QStringLiteral("Done"));
    EXPECT_EQ(state.selectButtonLabel(), QStringLiteral("Done, exit selection mode"));

    // Something is selected before the second click, to show that leaving the mode drops the
    // selection too.
    vm->toggleSelection(id("b"));
    state.selectButtonClicked();
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_EQ(state.listBottomPadding(), 0);
    EXPECT_EQ(state.selectButtonText(), QStringLiteral("Select"));
    EXPECT_EQ(state.selectButtonTooltip(), QStringLiteral("Select multiple items to paste or copy"));

    paste.clock.advanceBy(1s); // past the reopen guard
    vm->toggleActionItem(id("a"));
    vm->setSearchQuery(QStringLiteral("a"));
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt) << "typing closes the row";
    // The same row is opened once more, so the clock has to pass the guard again.
    paste.clock.advanceBy(1s);
    vm->toggleActionItem(id("a"));
    vm->setSearchQuery(QString());
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt) << "and so does clearing the field";
}

TEST_F(HistoryViewStateTest, APlainClickWhileARowIsOpenOnlyClosesIt)
{
    history({QStringLiteral("a"), QStringLiteral("b")});
    vm->toggleActionItem(id("a"));
    const qsizetype lines = paste.log.lines.size();
    // The click is on b while a's row is open. It closes the row and is used up by that; the same
    // click repeated pastes b.
    state.cardClicked(uuidString(id("b")));
    EXPECT_EQ(vm->activeActionItemId(), std::nullopt);
    EXPECT_EQ(paste.log.lines.size(), lines) << "nothing pasted";
    state.cardClicked(uuidString(id("b")));
    EXPECT_EQ(pasteboardText(), QStringLiteral("b"));
}

TEST(BatchActionBarModel, CountsAndTexts)
{
    struct Case {
        int selected;
        int displayed;
        bool allSelected;
        bool hasSelection;
        const char* selectAllTooltip;
        const char* copyLabel;
    };
    // In these cases everything counts as selected when the two numbers are equal: 0 of 0 is, 3 of
    // 1 is not. The tooltip and the symbol follow that answer, while Return and hasSelection
    // follow the selected count.
    const std::vector<Case> cases{
        {0, 0, true, false, "Deselect All", "Copy 0 selected items"},
        {0, 5, false, false, "Select All", "Copy 0 selected items"},
        {1, 5, false, true, "Select All", "Copy 1 selected items"},
        {5, 5, true, true, "Deselect All", "Copy 5 selected items"},
        {3, 1, false, true, "Select All", "Copy 3 selected items"}, // hidden by the search, still counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " of " << c.displayed);
        BatchActionBarModel model;
        model.setSelectedCount(c.selected);
        model.setDisplayedCount(c.displayed);
        EXPECT_EQ(model.allSelected(), c.allSelected);
        EXPECT_EQ(model.hasSelection(), c.hasSelection);
        EXPECT_EQ(model.acceptsReturn(true), c.hasSelection);
        // The argument can refuse Return whatever the count; true leaves the decision to the
        // selection.
        EXPECT_FALSE(model.acceptsReturn(false));
        EXPECT_EQ(model.selectAllTooltip(), QString::fromUtf8(c.selectAllTooltip));
        EXPECT_EQ(model.selectAllSymbol(), QString::fromUtf8(c.allSelected ? "checklist.checked" : "checklist"));
        EXPECT_EQ(model.copyLabel(), QString::fromUtf8(c.copyLabel));
        EXPECT_EQ(model.countLabel(), QString::number(c.selected) + QStringLiteral(" items selected"));
    }
    // Another tab's wording.
    BatchActionBarModel favourites;
    // Set by property name, as a view would set it. The count takes the place of %lld, here 2.
    favourites.setProperty("pasteLabelFormat", QStringLiteral("Paste %lld favourites"));
    favourites.setSelectedCount(2);
    EXPECT_EQ(favourites.pasteLabel(), QStringLiteral("Paste 2 favourites"));
}

TEST_F(HistoryViewStateTest, RowsLoadedInTheBackgroundJoinTheListInPlace)
{
    // "item n" copied at second n: the newest first. An old item pinned: it comes with the
    // later rows and goes on top of the list.
    constexpr int total = 400;
    QList<ClipboardItem> rows;
    // Runs from 399 down to 0 with item n at now + n seconds, so the rows are inserted newest
    // first. Item 7 is the pinned one.
    for (int n = total - 1; n >= 0; --n) {
        const QString text = QStringLiteral("item %1").arg(n);
        const QDateTime at = now.addSecs(n);
        rows.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                                  QStringLiteral("Editor"), QStringLiteral("org.example.editor"), n == 7, false,
                                  false, ContentHasher::hash(text)));
        ids.insert(text, rows.last().id);
    }
    // Written straight to the database, so the store knows nothing of the rows until it loads them
    // below.
    ClipboardRepository(manager.db()).insertAll(rows);

    // A query that only the later rows match: no "No results" while they are on their way.
    vm->setSearchQuery(QStringLiteral("item 1"));
    const ClipboardHistoryListModel& list = *vm->displayedList();
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // The moment the newest rows are in, while the rest is still on its way.
    bool newestShown = false;
    // Runs inside the store's own signal, the one moment when the newest rows are in and the load
    // is not finished. The flag lets the checks run at the first reset alone.
    const QMetaObject::Connection connection = QObject::connect(store->model(), &QAbstractItemModel::modelReset, [&] {
        if (newestShown)
            return;
        newestShown = true;
        EXPECT_TRUE(store->isLoading());
        EXPECT_EQ(shown(), QStringList{});
        EXPECT_EQ(state.content(), Content::list);
        vm->setSearchQuery(QString());
        ASSERT_EQ(shown().size(), 50);
        EXPECT_EQ(shown().first(), QStringLiteral("item 399"));
        vm->setSelectionMode(true);
        // Item 360 is among the first 50, so its selection has to survive the arrival of the other
        // 350 rows.
        vm->toggleSelection(id("item 360"));
        // Cleared here so that the counts at the end cover just what the later rows cause.
        reset.clear();
        inserted.clear();
    });
    store->loadFromDatabaseInBackground(50);
    ASSERT_TRUE(store->isLoading());
    ASSERT_TRUE(waitUntil([this] { return !store->isLoading(); }, std::chrono::seconds(20)));
    // The lambda refers to locals of this test and has done its work, so it is taken off before
    // the history is used further.
    QObject::disconnect(connection);
    // Without this, a reset that did not come would skip the checks in the lambda unnoticed.
    ASSERT_TRUE(newestShown);

    QStringList expected{QStringLiteral("item 7")};
    for (int n = total - 1; n >= 0; --n) {
        if (n != 7)
            expected.append(QStringLiteral("item %1").arg(n));
    }
    // Item 7 first, then 399 down to 0 without it: 400 rows, of which one is inserted above the 50
    // shown and 349 below.
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(list.pinnedCount(), 1);
    EXPECT_EQ(reset.count(), 0); // the rows on screen and the scroll stay
    EXPECT_EQ(inserted.count(), 2); // the pinned section, then the rest below the rows shown
    EXPECT_EQ(names(vm->selectedItemIds()), QStringList{QStringLiteral("item 360")});
    EXPECT_EQ(state.content(), Content::list);

    // Once everything is in and searched, nothing found is "No results" again.
    vm->setSearchQuery(QStringLiteral("zebra"));
    // Until the result is complete the tab may go on showing the list, so the placeholder is
    // expected after the wait.
    ASSERT_TRUE(waitUntil([&list] { return list.isResultComplete(); }, 20s));
    EXPECT_EQ(state.content(), Content::noResults);
}

// While the search forms of a loaded history are still being made, a query's result may lack
// rows: the tab keeps the list rather than say "No results", and the final result follows by
// itself, whether it finds something or nothing.
TEST_F(HistoryViewStateTest, AnIncompleteSearchShowsTheListUntilItsResultIsIn)
{
    // Long texts, so that their forms take the workers a while.
    QString filler;
    for (int n = 0; n < 60; ++n)
        filler += QStringLiteral("“Встреча” 東京駅 مرحبا σημείωση 👍🏽 ");
    QList<ClipboardItem> rows;
    // 3001 rows, with n = 0 the oldest and the one that has the needle.
    for (int n = 3000; n >= 0; --n) {
        const QString text = n == 0 ? QStringLiteral("needle ✓ the oldest") : QStringLiteral("%1 %2").arg(n).arg(filler);
        const QDateTime at = now.addSecs(n);
        rows.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                                  QStringLiteral("Editor"), std::nullopt, false, false, false,
                                  ContentHasher::hash(text)));
    }
    ClipboardRepository(manager.db()).insertAll(rows);
    const ClipboardHistoryListModel& list = *vm->displayedList();
    struct Case {
        const char* query;
        QStringList found;
        Content content;
    };
    for (const Case& c : {Case{"NEEDLE ✓", {QStringLiteral("needle ✓ the oldest")}, Content::list},
                          Case{"zebra", {}, Content::noResults}}) {
        SCOPED_TRACE(c.query);
        vm->setSearchQuery(QString());
        // Reloaded for each case so that the forms have to be made again; the second query would
        // otherwise meet a finished index.
        store->reloadFromDatabase();
        ASSERT_EQ(store->count(), 3001);
        vm->setSearchQuery(QString::fromUtf8(c.query));
        // Checked before the event loop runs, while the workers' results cannot have been taken in
        // yet.
        ASSERT_FALSE(list.isResultComplete()) << "the forms are made on workers";
        EXPECT_EQ(state.content(), Content::list);
        EXPECT_NE(state.emptyTitle(), QStringLiteral("No results"));
        // Both cases wait for the same signal of completeness, since "zebra" has no row whose
        // arrival could be waited for.
        ASSERT_TRUE(waitUntil([&] { return list.isResultComplete(); }, 20s));
        EXPECT_EQ(shown(), c.found);
        EXPECT_EQ(state.content(), c.content);
    }
}
