/*
 * Checks how the displayed list follows the store and the search query, and which model signals
 * carry each change. A test changes the store or the view model through the shared fixture, then
 * compares the list's rows with a search run afresh over the store, pinned items first. The
 * signals are counted as well, because the rows can be right even when the list has reset itself
 * and cost a view its place. The list also keeps a second order, the store's, which selection
 * ranges use and which one test sets against the rows. A spy has to be attached, or emptied, right
 * before the change it measures.
 */
#include "HistoryTestSupport.h"

#include "Core/Clipboard/ClipboardNormalizer.h"
#include "Services/SearchService.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <random>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// Counts the list's signals, to tell row changes from resets.
struct ListSignals {
    // Recording starts at construction, so whatever filled or filtered the list before that is not
    // in the counts.
    explicit ListSignals(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    // Empties the recorded emissions but leaves the spies connected, so one object can serve a
    // whole table of cases.
    void clear()
    {
        for (QSignalSpy* spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
    }
    // "inserted removed moved changed reset"
    QString counts() const
    {
        // Counts emissions, not rows: two neighbouring rows removed in one signal count as 1.
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(inserted.size())
            .arg(removed.size())
            .arg(moved.size())
            .arg(changed.size())
            .arg(reset.size());
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

class ListModelTest : public HistoryTest {
protected:
    ClipboardHistoryListModel& list() { return *vm->displayedList(); }

    // What the list must show: the search result over the store, pinned items first.
    QList<QUuid> expectedRows() const
    {
        // Two lists, so that pinned items come first while each section keeps the order the search
        // gave it.
        QList<QUuid> pinned;
        QList<QUuid> recent;
        for (const ClipboardItem& item : SearchService::search(store->items(), vm->searchQuery()))
            (item.isPinned ? pinned : recent).append(item.id);
        return pinned + recent;
    }
    QList<QUuid> rows()
    {
        // Reads the ids through data() and IdRole, as a view would, so the comparison covers what
        // the model hands out and not its internals. The role gives the id as text, hence the
        // conversion back.
        QList<QUuid> result;
        for (int row = 0; row < list().rowCount(); ++row)
            result.append(QUuid::fromString(list().data(list().index(row), ClipboardItemModel::IdRole).toString()));
        return result;
    }
    ClipboardItem newItem(const QString& text, bool withPath = false)
    {
        // The clock moves on first, so each item is a second newer than the one before. The hash
        // depends on the text alone: two calls with the same text give different ids and equal
        // hashes, which is what a repeated copy looks like.
        now = now.addSecs(1);
        return ClipboardItem(QUuid::createUuid(), withPath ? ClipboardType::file : ClipboardType::text, now, now, text,
                             std::nullopt, withPath ? std::optional<QString>(QStringLiteral("/docs/") + text) : std::nullopt,
                             QStringLiteral("Editor"), std::nullopt, false, false, false, ContentHasher::hash(text));
    }
};

} // namespace

// Each kind of store change reaches the list as the matching row change; a new query rewrites
// the rows in place and adds or removes the difference at the end, never a reset.
TEST_F(ListModelTest, StoreChangesArriveAsRowChanges)
{
    // Texts are given in display order: "apple pie" becomes the top row.
    history({QStringLiteral("apple pie"), QStringLiteral("banana"), QStringLiteral("apple juice"),
             QStringLiteral("cherry")});
    ListSignals signals(&list());
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* counts; // inserted removed moved changed reset
        const char* shown;
    };
    // The cases build on each other, each starting from the state the last one left. In the first,
    // four rows become two: row 1 turns from banana into apple juice (one change) and rows 2 and 3
    // go together (one removal), hence "0 1 0 1 0". Plum is added while hidden and goes with clear
    // all, so the later query "p" brings back just apple pie.
    const Case cases[] = {
        {"a query", [&] { vm->setSearchQuery(QStringLiteral("apple")); }, "0 1 0 1 0", "apple pie,apple juice"},
        {"the same query in another form", [&] { vm->setSearchQuery(QStringLiteral("  APPLE ")); }, "0 0 0 0 0",
         "apple pie,apple juice"},
        {"a matching copy", [&] { store->add(newItem(QStringLiteral("apple tart"))); }, "1 0 0 0 0",
         "apple tart,apple pie,apple juice"},
        {"a copy that does not match", [&] { store->add(newItem(QStringLiteral("plum"))); }, "0 0 0 0 0",
         "apple tart,apple pie,apple juice"},
        {"a repeated copy moves to the top", [&] { store->add(newItem(QStringLiteral("apple juice"))); }, "0 0 1 1 0",
         "apple juice,apple tart,apple pie"},
        {"a repeated copy of a hidden item", [&] { store->add(newItem(QStringLiteral("banana"))); }, "0 0 0 0 0",
         "apple juice,apple tart,apple pie"},
        {"a pin moves the row to the pinned section", [&] { vm->togglePin(id("apple pie")); }, "0 0 1 1 0",
         "apple pie,apple juice,apple tart"},
        {"a star changes the row in place", [&] { vm->toggleFavorite(id("apple pie")); }, "0 0 0 1 0",
         "apple pie,apple juice,apple tart"},
        {"a delete", [&] { vm->deleteItem(id("apple juice")); }, "0 1 0 0 0", "apple pie,apple tart"},
        {"clear all keeps the pinned row", [&] { vm->clearAll(); }, "0 1 0 0 0", "apple pie"},
        {"a query without matches", [&] { vm->setSearchQuery(QStringLiteral("kiwi")); }, "0 1 0 0 0", ""},
        {"a query that widens", [&] { vm->setSearchQuery(QStringLiteral("p")); }, "1 0 0 0 0", "apple pie"},
        {"the query emptied", [&] { vm->setSearchQuery({}); }, "0 0 0 1 0", "apple pie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied right before the change, so the counts belong to this case alone.
        signals.clear();
        c.change();
        EXPECT_EQ(signals.counts(), QString::fromUtf8(c.counts));
        // SkipEmptyParts turns the "" of the case without matches into an empty list; a plain
        // split would give one empty string.
        EXPECT_EQ(shown(), QString::fromUtf8(c.shown).split(QLatin1Char(','), Qt::SkipEmptyParts)) << c.name;
        EXPECT_EQ(rows(), expectedRows());
    }
}

// A burst of captures, repeated copies, deletes, pins, stars, trims, clears, reloads and
// queries, with Qt's model checker attached and the rows compared with a fresh search after
// every step.
TEST_F(ListModelTest, BurstKeepsTheModelConsistent)
{
    // In Fatal mode the checker ends the process at the first broken model rule, so it needs no Qt
    // Test runner to report through.
    QAbstractItemModelTester tester(&list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ListSignals signals(&list());
    // Capitals, a line break and accents are here to meet queries written in another form, such as
    // "été" for ÉTÉ or "delta epsilon" for the text with the line break. No word contains "docs",
    // so that query can match only through an item's path.
    const QStringList words{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma"),
                            QStringLiteral("delta\nepsilon"), QStringLiteral("zeta"), QStringLiteral("ÉTÉ")};
    const QStringList queries{QString(), QStringLiteral("alpha"), QStringLiteral("beta gamma"), QStringLiteral("été"),
                              QStringLiteral("delta epsilon"), QStringLiteral("docs"), QStringLiteral("a")};
    // The fixed seed repeats the same steps on each run with one standard library. The
    // distribution's results may differ in another library, so the checks at the end use loose
    // lower bounds.
    std::mt19937 random(14);
    // Gives 0 to n - 1, so n must be at least 1; that is why the steps that pick a stored item
    // test the store's count first.
    const auto pick = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(random); };
    // One to three words and a number from 0 to 39, a range small enough for equal texts to turn
    // up by chance too.
    const auto randomText = [&] {
        QString text;
        for (qsizetype w = pick(3) + 1; w > 0; --w)
            text += words[pick(words.size())] + QLatin1Char(' ');
        return text + QString::number(pick(40));
    };
    // Picks from the whole store, so the item may be one that the current query hides.
    const auto anyId = [&] { return store->items().at(pick(store->count())).id; };

    int queryChanges = 0;
    int storeResets = 0;
    for (int i = 0; i < 30; ++i)
        store->add(newItem(randomText(), pick(4) == 0));
    for (int step = 0; step < 600; ++step) {
        // The kind sets the odds: 6 in 20 steps add an item, 2 repeat one, 2 delete, 3 pin, and so
        // on. On an empty store, kinds 6 to 15 fail their count test and fall through to the query
        // branch, so such a step still does something.
        const qsizetype kind = pick(20);
        if (kind < 6) {
            store->add(newItem(randomText(), pick(4) == 0));
        } else if (kind < 8 && store->count() > 0) {
            // The same content again: merged into the existing item, which moves to the top.
            store->add(newItem(*store->items().at(pick(store->count())).text));
        } else if (kind < 10 && store->count() > 0) {
            vm->deleteItem(anyId());
        } else if (kind < 13 && store->count() > 0) {
            vm->togglePin(anyId());
        } else if (kind < 14 && store->count() > 0) {
            vm->toggleFavorite(anyId());
        } else if (kind < 16 && store->count() > 0) {
            // Selecting must leave the rows as they are; the range may start from an anchor that a
            // query or a delete has since taken away.
            vm->toggleSelection(anyId());
            if (pick(3) == 0)
                vm->selectRange(anyId());
        } else if (kind < 18) {
            const QString query = queries[pick(queries.size())];
            // Compared before the query is set, and in normalized form, so "alpha" after "alpha"
            // is not counted as a change.
            if (ClipboardNormalizer::normalize(query) != ClipboardNormalizer::normalize(vm->searchQuery()))
                ++queryChanges;
            vm->setSearchQuery(query);
        } else if (kind == 18) {
            store->enforceLimit(static_cast<int>(pick(40)));
        } else if (pick(6) == 0) {
            vm->clearAll();
        } else if (pick(4) == 0) {
            // The one step that may reset the list. Counting it here lets the end of the test
            // demand exactly as many resets as reloads.
            store->reloadFromDatabase();
            ++storeResets;
        }
        // An ASSERT, because later steps would build on rows that are already wrong; the step and
        // kind say where the run first went astray.
        ASSERT_EQ(rows(), expectedRows()) << "after step " << step << " (kind " << kind << ")";
        // The pinned count covers the displayed rows: a pinned item that the query hides must not
        // be in it.
        ASSERT_EQ(list().pinnedCount(), std::count_if(store->items().begin(), store->items().end(), [&](const auto& item) {
                      return item.isPinned && SearchService::matches(item, vm->searchQuery());
                  }));
    }
    // These bounds prove that the run did real work. Without them, a burst that hardly changed the
    // list would pass as well.
    EXPECT_GT(queryChanges, 20);
    EXPECT_EQ(signals.reset.size(), storeResets) << "resets only for a reload";
    EXPECT_GT(signals.inserted.size(), 100);
    EXPECT_GT(signals.moved.size(), 5);
    EXPECT_GT(signals.removed.size(), 50);
}

// The selection rule's order is the display order (the store's), not the rows' order.
// A removal the store tells as one reset (rows all over it) reaches the list as removals of its
// own rows while they are few runs, so that a view keeps its place and its cards; more, and the
// list resets as well.
TEST_F(ListModelTest, AScatteredRemovalToldAsAResetArrivesAsRemovals)
{
    QStringList texts;
    // One text in five is marked, 80 of the 400. The store row equals n, so the marked items in
    // even rows are the 40 multiples of 10.
    for (int n = 0; n < 400; ++n)
        texts << (n % 5 == 0 ? QStringLiteral("marked %1").arg(n) : QStringLiteral("note %1").arg(n));
    history(texts);
    // One pinned item goes in the first round (row 10) and one stays (row 15). At the top of the
    // list they keep the alternation going: 10, 15, 0, 5, 20, 25 and so on.
    vm->togglePin(id("marked 10"));
    vm->togglePin(id("marked 15"));
    QAbstractItemModelTester tester(&list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Confirms the premise: the store itself must report the deletion as one reset, or the test
    // would say nothing about how the list breaks a reset up.
    QSignalSpy storeResets(store->model(), &QAbstractItemModel::modelReset);
    // Works on the store's rows at the time of the call, so the first round takes 400 items down
    // to 200 and the second down to 100.
    const auto everyOtherRow = [this] {
        QSet<QUuid> gone;
        for (qsizetype row = 0; row < store->count(); row += 2)
            gone.insert(store->items().at(row).id);
        return gone;
    };
    struct Case {
        const char* query;
        const char* counts; // inserted removed moved changed reset
    };
    // The marked items alternate between going and staying (40 runs); without a query every
    // other row of the list goes.
    for (const Case& c : {Case{"marked", "0 40 0 0 0"}, Case{"", "0 0 0 0 1"}}) {
        SCOPED_TRACE(c.query);
        vm->setSearchQuery(QString::fromUtf8(c.query));
        // Created after the query is set, so the row changes of the query itself stay out of the
        // counts.
        ListSignals signals(&list());
        storeResets.clear();
        store->deleteItems(everyOtherRow());
        EXPECT_EQ(storeResets.count(), 1);
        EXPECT_EQ(signals.counts(), QString::fromUtf8(c.counts));
        EXPECT_EQ(rows(), expectedRows());
    }
    // By the second round item 15 sits in store row 7, an odd row, so it survives again.
    EXPECT_EQ(shown().first(), QStringLiteral("marked 15")) << "the pinned item that stayed";
}

// The list answers in two orders: its rows put pinned items first, while ids(), positionOf() and
// idsBetween() follow the store.
TEST_F(ListModelTest, SelectionOrderIsTheStoresAcrossSections)
{
    history({QStringLiteral("n1"), QStringLiteral("p2"), QStringLiteral("n3"), QStringLiteral("p4"),
             QStringLiteral("n5")});
    // p4 is pinned before p2, yet p2 is shown first: the pinned section keeps the store's order,
    // not the order of pinning.
    vm->togglePin(id("p4"));
    vm->togglePin(id("p2"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("p2"), QStringLiteral("p4"), QStringLiteral("n1"),
                                    QStringLiteral("n3"), QStringLiteral("n5")}));
    const auto texts = [&](const QList<QUuid>& uuids) {
        QStringList result;
        for (const QUuid& uuid : uuids)
            result.append(ids.key(uuid));
        return result;
    };
    EXPECT_EQ(texts(list().ids()), (QStringList{QStringLiteral("n1"), QStringLiteral("p2"), QStringLiteral("n3"),
                                                QStringLiteral("p4"), QStringLiteral("n5")}));
    // In the store p2 and n3 are neighbours, positions 1 and 2, so the range holds just these two.
    // By rows they are 0 and 3, and the range would take in p4 and n1 as well. Both ends are
    // included.
    const qsizetype from = *list().positionOf(id("p2"));
    const qsizetype to = *list().positionOf(id("n3"));
    EXPECT_LT(from, to);
    EXPECT_EQ(texts(list().idsBetween(from, to)), (QStringList{QStringLiteral("p2"), QStringLiteral("n3")}));
    EXPECT_EQ(list().rowCount(), 5);
    vm->setSearchQuery(QStringLiteral("p"));
    // An item that the search hides has no position, so callers must test the result before using
    // it.
    EXPECT_EQ(list().positionOf(id("n1")), std::nullopt);
    EXPECT_EQ(list().count(), 2);
}

// Once the history has loaded, its search forms are worked out on a worker, and the list
// searches the loaded items.
TEST_F(ListModelTest, ReloadWarmsTheSearchAndSearchesTheNewItems)
{
    history({QStringLiteral("kept one"), QStringLiteral("kept two")});
    // Written straight to the database, past the store, so the item can reach the list only
    // through the reload.
    ClipboardRepository(manager.db()).insert(newItem(QStringLiteral("written elsewhere")));
    store->reloadFromDatabase();
    // Waiting for the worker means that the query below runs against finished search forms.
    QFuture<void> warmUp = vm->searchWarmUp();
    ASSERT_TRUE(warmUp.isStarted());
    warmUp.waitForFinished();
    vm->setSearchQuery(QStringLiteral("elsewhere"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("written elsewhere")});
}
