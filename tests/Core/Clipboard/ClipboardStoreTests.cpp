/*
 * Drives a clipboard store through its public calls and checks after the changes that three views
 * agree: the list in memory, the signals its model sends, and the rows in a real database made for
 * the test in a temporary folder. The store writes through one repository, and the tests read back
 * through another on the same connection, so equality covers both content and order. Times come
 * from a hand-moved clock, which makes the order by update time predictable. Log output is
 * captured, so an unexpected failure message fails a test as surely as a wrong row does. The last
 * test runs the store with no database open and checks what it keeps, prints and tells the user.
 */
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <random>

// Readable failure output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace pastrelo;

namespace {

// A fixed instant in UTC, from which the tests derive their times, so no result depends on the
// wall clock or the local time zone.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());

// The hash is computed from the text alone, while the id is random: two items built from the same
// text are different items that the store merges. `created` is also the update time, so it decides
// where the item stands in the database's order.
ClipboardItem textItem(const QString& text, QDateTime created = kStart, ClipboardType type = ClipboardType::text)
{
    return ClipboardItem(QUuid::createUuid(), type, created, created, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false, false,
                         ContentHasher::hash(text));
}

QStringList textsOf(const QList<ClipboardItem>& items)
{
    QStringList texts;
    // The placeholder keeps an item without text apart from one whose text is empty.
    for (const ClipboardItem& item : items)
        texts << item.text.value_or(QStringLiteral("<none>"));
    return texts;
}

// The file goes into the images folder because the store deletes only files that lie there. Its
// content is no real picture; the tests ask only whether the file exists.
QString writeImage(const QString& name)
{
    const QString path = FileStorage::imagesDirectory() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("png");
    return path;
}

// Counts model signals, to tell row-level changes from resets.
struct ModelSignals {
    // The spies count from their construction on, so a test builds this after its preparations and
    // right before the step it measures.
    explicit ModelSignals(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

// Member order matters here: members are destroyed in reverse, so the model tester goes before the
// store whose model it watches, and the store before the manager that owns the connection. The log
// capture exists before `SetUp` runs, so messages from there count too.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.open();
        // The tables must exist before the store is built, since its constructor already reads the
        // history.
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        // Each reading first moves `now` one second on and then returns it. Two readings never
        // give the same time, and after a single reading `now` equals the time the store used.
        store->setClock([this] { return now = now.addSecs(1); });
        tester = std::make_unique<QAbstractItemModelTester>(store->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Goes past the store's list to the rows themselves, in the order a newly started store would
    // list them.
    QList<ClipboardItem> stored() { return ClipboardRepository(manager.db()).fetchAll(); }

    // Adds texts so that the first one given ends up at the bottom (the oldest).
    QList<ClipboardItem> addAll(const QStringList& texts)
    {
        QList<ClipboardItem> items;
        for (const QString& text : texts) {
            now = now.addSecs(1); // distinct times keep the database's order unambiguous
            items.append(textItem(text, now));
            store->add(items.last());
        }
        // These are copies in the order given, so `added[0]` is the bottom row. They don't follow
        // later changes: a pinned item has to be looked up in the store again.
        return items;
    }

    // Changes the tables behind the store's back; its list shows the effect only after a reload. A
    // failed statement ends this helper, but the calling test goes on.
    void exec(const QByteArray& sql) { ASSERT_TRUE(Statement::exec(manager.db(), sql.constData())) << sql.constData(); }

    QString folder = test::makeTempDir(QStringLiteral("store"));
    // The manager asks for its folder through this function, so `folder` is declared before it.
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = kStart;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ScopedLogCapture capture;
};

} // namespace

TEST_F(StoreTest, NewItemIsOneInsertOnTopAndWrittenThrough)
{
    addAll({QStringLiteral("a")});
    ModelSignals spy(store->model());
    // Five seconds later than "a", so the database, which orders by update time, also puts "b"
    // first.
    const ClipboardItem b = textItem(QStringLiteral("b"), now.addSecs(5));
    store->add(b);
    EXPECT_EQ(textsOf(store->items()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(spy.inserted.count(), 1);
    // Argument 1 of `rowsInserted` is the first new row; argument 0 is the parent index.
    EXPECT_EQ(spy.inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(store->model()->data(store->model()->index(0), ClipboardItemModel::IdRole), b.idString());
    EXPECT_EQ(stored(), store->items());
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

TEST_F(StoreTest, RepeatedCopyMovesTheFirstItemKeepingItsFields)
{
    // The list now reads y, x, same: the item to be copied again is at the bottom, so merging has
    // to move it from row 2 to row 0.
    const QList<ClipboardItem> added = addAll({QStringLiteral("same"), QStringLiteral("x"), QStringLiteral("y")});
    store->togglePin(added[0].id);
    // A copy taken after the pin and before the merge, so the comparison below also proves that
    // the pin survives.
    ClipboardItem original = *store->item(added[0].id);

    // The new copy differs in everything but the content hash.
    ClipboardItem again(QUuid::createUuid(), ClipboardType::richText, now.addDays(1), now.addDays(1),
                        QStringLiteral("same"), std::nullopt, std::nullopt, QStringLiteral("Writer"),
                        QStringLiteral("org.example.writer"), false, true, true, original.contentHash);
    ModelSignals spy(store->model());
    store->add(again);

    ASSERT_EQ(store->count(), 3);
    const ClipboardItem& top = store->items().first();
    ClipboardItem expected = original;
    // The merge takes its time from the store's clock, not from the new copy, whose own time lies
    // a day ahead. `now` still holds that last reading.
    expected.updatedAt = now;
    EXPECT_EQ(top, expected);
    EXPECT_GT(top.updatedAt, original.updatedAt);
    EXPECT_EQ(store->item(again.id), nullptr);
    EXPECT_EQ(spy.moved.count(), 1);
    EXPECT_EQ(spy.inserted.count() + spy.removed.count() + spy.reset.count(), 0);

    // The row is refreshed in place, not duplicated, and the dropped copy left no trace.
    EXPECT_EQ(stored(), store->items());

    // Copying the top item again moves nothing.
    store->add(again);
    EXPECT_EQ(spy.moved.count(), 1);
    EXPECT_EQ(store->items().first().id, original.id);
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(StoreTest, ItemsWithoutHashNeverMerge)
{
    // Two items with equal text and no hash: a missing hash must not count as equal to another
    // missing one, or unrelated items would collapse into one.
    ClipboardItem first = textItem(QStringLiteral("t"));
    first.contentHash.reset();
    ClipboardItem second = first;
    second.id = QUuid::createUuid();
    store->add(first);
    store->add(second);
    EXPECT_EQ(store->count(), 2);

    // A hashed copy does not match the unhashed items either.
    store->add(textItem(QStringLiteral("t")));
    EXPECT_EQ(store->count(), 3);
}

TEST_F(StoreTest, DroppedCopyLeavesNoImageBehind)
{
    const QString keptImage = writeImage(QStringLiteral("kept.png"));
    const QString droppedImage = writeImage(QStringLiteral("dropped.png"));
    const QString foreign = test::makeTempDir() + QStringLiteral("/foreign.png");
    QFile(foreign).open(QIODevice::WriteOnly);

    // The hash is made from this text and stays when the text is removed below. `copy` inherits
    // it, which is why adding it merges with `image` rather than making a second row.
    ClipboardItem image = textItem(QStringLiteral("pixels"));
    image.type = ClipboardType::image;
    image.text.reset();
    image.imagePath = keptImage;
    store->add(image);

    ClipboardItem copy = image;
    copy.id = QUuid::createUuid();
    copy.imagePath = droppedImage;
    store->add(copy);
    // The surviving item keeps its own image path, so the file of the dropped copy has no owner
    // left and must go.
    EXPECT_TRUE(QFile::exists(keptImage));
    EXPECT_FALSE(QFile::exists(droppedImage));

    // A path outside the media folder is never ours to delete.
    copy.imagePath = foreign;
    store->add(copy);
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_EQ(store->count(), 1);
}

TEST_F(StoreTest, DeleteRemovesRowImageAndEntryButNotCopiedFile)
{
    const QString image = writeImage(QStringLiteral("i.png"));
    const QString copied = test::makeTempDir() + QStringLiteral("/copied.txt");
    QFile(copied).open(QIODevice::WriteOnly);
    ClipboardItem item = textItem(QStringLiteral("with media"));
    item.imagePath = image;
    // The path names the file the user copied, not a file the store made, so deleting the entry
    // must leave it alone.
    item.filePath = copied;
    store->add(item);
    addAll({QStringLiteral("other")});

    ModelSignals spy(store->model());
    store->deleteItem(QUuid::createUuid()); // unknown: nothing at all
    EXPECT_EQ(store->count(), 2);
    EXPECT_EQ(spy.removed.count(), 0);

    store->deleteItem(item.id);
    EXPECT_EQ(textsOf(store->items()), QStringList{QStringLiteral("other")});
    EXPECT_EQ(spy.removed.count(), 1);
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_TRUE(QFile::exists(copied));
    EXPECT_EQ(stored(), store->items());
    EXPECT_TRUE(capture.printed().isEmpty());
}

TEST_F(StoreTest, TogglesFlipFlagsInListAndDatabase)
{
    const QList<ClipboardItem> added = addAll({QStringLiteral("a"), QStringLiteral("b")});
    ModelSignals spy(store->model());
    store->togglePin(added[0].id);
    store->toggleFavorite(added[1].id);
    EXPECT_TRUE(store->item(added[0].id)->isPinned);
    EXPECT_TRUE(store->item(added[1].id)->isFavorite);
    EXPECT_EQ(spy.changed.count(), 2);
    EXPECT_EQ(stored(), store->items());
    store->togglePin(added[0].id);
    EXPECT_FALSE(store->item(added[0].id)->isPinned);
    EXPECT_EQ(stored(), store->items());

    store->togglePin(QUuid::createUuid());
    store->toggleFavorite(QUuid::createUuid());
    // Two toggles, then the unpin, make three; the two unknown ids must add none.
    EXPECT_EQ(spy.changed.count(), 3);
    EXPECT_TRUE(capture.printed().isEmpty());
}

TEST_F(StoreTest, LimitSparesPinnedAndStarredItems)
{
    // Positions from the top (0) down; P pinned, F starred.
    struct Case {
        const char* name;
        QString flags; // one letter per item, top first: '-', 'P' or 'F'
        int limit;
        QStringList remaining;
    };
    // Spared items count towards the limit but are skipped when choosing what goes, from the
    // bottom up. With "---PP" and limit 3, two of five must go: rows 4 and 3 are pinned, so rows 2
    // and 1 go and 0, 3, 4 stay. With "PP-PP" and limit 1, four should go but only row 2 may, so
    // the list stays above its limit.
    const QList<Case> cases{
        {"two oldest go", QStringLiteral("-----"), 3, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}},
        {"pinned oldest stay", QStringLiteral("---PP"), 3,
         {QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("4")}},
        {"starred oldest stay", QStringLiteral("---FP"), 3,
         {QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("4")}},
        {"only the unpinned one", QStringLiteral("PP-PP"), 1,
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}},
        {"zero keeps only spared", QStringLiteral("-F-P-"), 0, {QStringLiteral("1"), QStringLiteral("3")}},
        {"within the limit", QStringLiteral("-----"), 5,
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
        {"negative is ignored", QStringLiteral("--"), -1, {QStringLiteral("0"), QStringLiteral("1")}},
    };
    for (const Case& c : cases) {
        // Clearing spares pinned items, so whatever the first call leaves is pinned, and each
        // toggle below unpins.
        store->clearAll();
        for (const ClipboardItem& item : store->items())
            store->togglePin(item.id); // leaves the list empty once unpinned and cleared
        store->clearAll();
        ASSERT_EQ(store->count(), 0) << c.name;

        // Texts are added from the highest number down, so each text equals its row: five flags
        // add "4" to "0", and "0" ends on top.
        QStringList texts;
        for (qsizetype i = c.flags.size() - 1; i >= 0; --i)
            texts << QString::number(i);
        const QList<ClipboardItem> added = addAll(texts);
        for (qsizetype i = 0; i < c.flags.size(); ++i) {
            // `added` runs from oldest to newest, the reverse of the rows: of five items, row 0 is
            // `added[4]`.
            const QUuid id = added[added.size() - 1 - i].id;
            if (c.flags[i] == QLatin1Char('P'))
                store->togglePin(id);
            else if (c.flags[i] == QLatin1Char('F'))
                store->toggleFavorite(id);
        }
        store->enforceLimit(c.limit);
        EXPECT_EQ(textsOf(store->items()), c.remaining) << c.name;
        EXPECT_EQ(stored(), store->items()) << c.name;
    }
    EXPECT_TRUE(capture.printed().isEmpty());
}

TEST_F(StoreTest, RetentionUsesCreationTimeAndSparesPinnedAndStarred)
{
    const QDateTime old = now.addSecs(-25 * 3600);
    ClipboardItem oldPlain = textItem(QStringLiteral("old"), old);
    ClipboardItem oldPinned = textItem(QStringLiteral("old pinned"), old.addDays(-30));
    ClipboardItem oldStarred = textItem(QStringLiteral("old starred"), old);
    ClipboardItem recopied = textItem(QStringLiteral("old but copied again"), old);
    // One second is added because the store's clock moves on by one second before it answers.
    ClipboardItem edge = textItem(QStringLiteral("exactly at the cut-off"), now.addSecs(1 - 24 * 3600));
    ClipboardItem fresh = textItem(QStringLiteral("fresh"), now);
    // Given from the oldest update time to the newest, so that placing each on top yields the same
    // order the database sorts by.
    for (const ClipboardItem& item : {oldPinned, oldStarred, oldPlain, recopied, edge, fresh})
        store->add(item);
    store->togglePin(oldPinned.id);
    store->toggleFavorite(oldStarred.id);
    // Merging renews the update time but keeps the creation time. The item is therefore the first
    // row and still falls to the retention below, which goes by creation.
    store->add(textItem(QStringLiteral("old but copied again"))); // now at the top

    // Zero and negative hours switch retention off. The count is six because the repeated copy
    // merged.
    store->enforceRetention(0);
    store->enforceRetention(-5);
    EXPECT_EQ(store->count(), 6);

    // The clock's next reading is `edge`'s creation time plus 24 hours: a cut-off equal to a
    // creation time is not "earlier", so `edge` stays.
    now = now.addSecs(-1);
    ModelSignals spy(store->model());
    store->enforceRetention(24);
    EXPECT_EQ(textsOf(store->items()),
              (QStringList{QStringLiteral("fresh"), QStringLiteral("exactly at the cut-off"),
                           QStringLiteral("old starred"), QStringLiteral("old pinned")}));
    EXPECT_EQ(spy.removed.count(), 2); // one change per run of removed rows: rows 0 and 3
    EXPECT_EQ(stored(), store->items());
}

TEST_F(StoreTest, ClearAllKeepsPinnedInOrderAndRemovesStarred)
{
    const QString image = writeImage(QStringLiteral("c.png"));
    QList<ClipboardItem> added = addAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                         QStringLiteral("d"), QStringLiteral("e")});
    store->togglePin(added[0].id);
    store->togglePin(added[3].id);
    store->toggleFavorite(added[1].id);
    ClipboardItem withImage = textItem(QStringLiteral("img"), now = now.addSecs(1));
    withImage.imagePath = image;
    store->add(withImage);

    ModelSignals spy(store->model());
    // Unlike the limit and the retention, clearing does not spare starred items: "b" goes although
    // it is a favorite.
    store->clearAll();
    EXPECT_EQ(textsOf(store->items()), (QStringList{QStringLiteral("d"), QStringLiteral("a")}));
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(stored(), store->items());
    EXPECT_FALSE(QFile::exists(image));

    // The index follows: look-ups and merges still find the right rows.
    EXPECT_EQ(store->rowOf(added[0].id), 1);
    store->add(textItem(QStringLiteral("a")));
    EXPECT_EQ(store->items().first().id, added[0].id);
}

TEST_F(StoreTest, FailedClearChangesNothing)
{
    const QString image = writeImage(QStringLiteral("keep.png"));
    QList<ClipboardItem> added = addAll({QStringLiteral("a"), QStringLiteral("b")});
    ClipboardItem withImage = textItem(QStringLiteral("img"), now = now.addSecs(1));
    withImage.imagePath = image;
    store->add(withImage);
    // Refuse the deletion of one row: the whole clear must roll back.
    exec("CREATE TRIGGER keep BEFORE DELETE ON clipboard_items WHEN OLD.id = '" + added[0].idString().toLatin1()
         + "' BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    const QList<ClipboardItem> before = store->items();

    store->clearAll();
    EXPECT_EQ(capture.printed(),
              QStringList{QStringLiteral("Failed to delete item from DB on clear: Query failed: Execute delete failed")});
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(store->items(), stored()); // the screen shows what a restart would show
    EXPECT_EQ(textsOf(store->items()), textsOf(before));
    // Image files may be deleted only once the rows are gone for good; otherwise an entry that
    // came back would point to a missing picture.
    EXPECT_TRUE(QFile::exists(image));
}

TEST_F(StoreTest, ReloadReadsTheDatabase)
{
    addAll({QStringLiteral("a"), QStringLiteral("b")});
    // The first row inserted is "a", so only "b" is left, while the store's list still shows both.
    exec("DELETE FROM clipboard_items WHERE rowid = 1;");
    ModelSignals spy(store->model());
    store->reloadFromDatabase();
    EXPECT_EQ(textsOf(store->items()), QStringList{QStringLiteral("b")});
    EXPECT_EQ(spy.reset.count(), 1);

    // A new store lists the history without being asked to reload.
    ClipboardStore second{ClipboardRepository(manager.db())};
    EXPECT_EQ(second.items(), store->items());

    // One id stored twice in different letter cases is one entry: the newer row.
    exec("INSERT INTO clipboard_items (id, type, text_content, created_at, updated_at) VALUES"
         " ('aaaaaaaa-0000-0000-0000-000000000001', 'text', 'older', 1, 1),"
         " ('AAAAAAAA-0000-0000-0000-000000000001', 'text', 'newer', 1, 2);");
    store->reloadFromDatabase();
    const QUuid id = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"));
    // The two spellings parse to the same `QUuid`, so three stored rows give two entries. Their
    // times, 1 and 2, are far below that of "b", which puts the merged entry at row 1.
    ASSERT_EQ(store->count(), 2);
    EXPECT_EQ(store->item(id)->text, QStringLiteral("newer"));
    EXPECT_EQ(store->rowOf(id), 1);
}

// Many mixed operations, far past the index's first renumbering: every row, look-up and merge
// must agree with the list, and the list with the database.
TEST_F(StoreTest, IndexStaysInStepThroughMixedOperations)
{
    // The fixed seed repeats the same sequence on every run, so a failing step number can be
    // looked at again.
    std::mt19937 rng(7);
    QStringList pool;
    for (int i = 0; i < 60; ++i)
        pool << QStringLiteral("text %1").arg(i);
    // `n` must be at least 1: for an empty list the range would be 0 to -1, which the distribution
    // does not allow.
    auto pick = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(rng); };

    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(pick(20));
        // Twelve of twenty draws add a copy, and with only 60 texts many of them merge. An empty
        // list takes this branch too, since the other one needs a row to pick.
        if (op < 12 || store->count() == 0) {
            const QString text = pool[pick(pool.size())];
            now = now.addSecs(1);
            const ClipboardItem copy = textItem(text, now);
            // The topmost item with that text must be the one that moves.
            std::optional<QUuid> expectedId;
            for (const ClipboardItem& item : store->items()) {
                if (item.contentHash == copy.contentHash) {
                    expectedId = item.id;
                    break;
                }
            }
            store->add(copy);
            // Either the item found above has moved to the top under its old id, or nothing
            // matched and the copy stands there under its own.
            ASSERT_EQ(store->items().first().id, expectedId.value_or(copy.id)) << step;
        } else {
            // Held by value, so it stays valid while the store removes or moves the row it came
            // from.
            const QUuid id = store->items().at(pick(store->count())).id;
            switch (op) {
            case 12: case 13: store->deleteItem(id); break;
            case 14: store->togglePin(id); break;
            case 15: store->toggleFavorite(id); break;
            case 16: store->enforceLimit(static_cast<int>(pick(50))); break;
            // Draws 0, 1 or 2 hours, where 0 leaves everything in place.
            case 17: store->enforceRetention(static_cast<int>(pick(3))); break;
            // Rare on purpose, one in a hundred of these draws, so that the list has time to grow
            // between clears.
            case 18: if (pick(100) == 0) store->clearAll(); break;
            // Half an hour at once lets items reach the shortest retention of one hour; steps of a
            // second would need 3600 of them.
            default: now = now.addSecs(1800); break;
            }
        }
        // Checks each row after each step, so a mistake in the index shows at the operation that
        // caused it.
        for (qsizetype row = 0; row < store->count(); ++row)
            ASSERT_EQ(store->rowOf(store->items()[row].id), row) << "step " << step;
    }
    EXPECT_EQ(stored(), store->items());
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

// Without a database every write fails and is printed. What can wait in memory does (a copy, a
// pin, a star); a removal that cannot be written is not shown, and the user is told once.
TEST(StoreWithoutDatabase, EveryFailureIsPrintedAndShownAsItReallyIs)
{
    // The test holds only as long as nothing in the same program has opened the shared manager
    // before it.
    ASSERT_EQ(DatabaseManager::shared().db(), nullptr);
    const QString noDb = QStringLiteral("Database connection failed: No DB");
    ScopedLogCapture capture;
    test::ScopedNoticeCapture notices;
    // Made before the database opens, as at every start: nothing failed yet, nothing is printed.
    ClipboardStore store;
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
    store.reloadFromDatabase();
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral("Failed to load from database: ") + noDb});

    struct Step {
        std::function<void()> action;
        QString printed;
    };
    const ClipboardItem a = textItem(QStringLiteral("a"));
    const ClipboardItem b = textItem(QStringLiteral("b"));
    // The steps build on each other. After the two adds the list is b, a; copying "a" again makes
    // it a, b, and "a" is then pinned and starred. The limit and the clear can therefore only try
    // to remove "b", and the delete tries "a". All three fail, so both items are still listed at
    // the end.
    const QList<Step> steps{
        {[&] { store.add(a); }, QStringLiteral("Failed to insert item to DB: ")},
        {[&] { store.add(b); }, QStringLiteral("Failed to insert item to DB: ")},
        {[&] { store.add(textItem(QStringLiteral("a"))); }, QStringLiteral("Failed to update item in DB: ")},
        {[&] { store.togglePin(a.id); }, QStringLiteral("Failed to update pin in DB: ")},
        {[&] { store.toggleFavorite(a.id); }, QStringLiteral("Failed to update favorite in DB: ")},
        {[&] { store.enforceLimit(1); }, QStringLiteral("Failed to delete item from DB on limit enforcement: ")},
        {[&] { store.deleteItem(a.id); }, QStringLiteral("Failed to delete item from DB: ")},
        {[&] { store.clearAll(); }, QStringLiteral("Failed to delete item from DB on clear: ")},
    };
    for (const Step& step : steps) {
        // Emptied before each step, so the comparison proves that the step printed exactly one
        // line.
        capture.clear();
        step.action();
        EXPECT_EQ(capture.printed(), QStringList{step.printed + noDb});
    }
    EXPECT_EQ(textsOf(store.items()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(store.items().first().isPinned && store.items().first().isFavorite);
    // Two items wait to be written, not one per failed write: the later changes to "a" belong to
    // an item that is already waiting.
    EXPECT_EQ(store.pendingItemCount(), 2);
    const QList<UserNotice::Notice> removals = notices.notices();
    // Three removals failed, yet only one notice with this title may appear; notices with other
    // titles are not counted.
    ASSERT_EQ(std::count_if(removals.cbegin(), removals.cend(),
                            [](const auto& notice) { return notice.title == QStringLiteral("Clipboard history not changed"); }),
              1);
}
