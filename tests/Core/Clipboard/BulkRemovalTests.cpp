// Removing many items at once: what the views are told, what the database and the media folder
// keep, a write that fails halfway, and changes made while a worker writes.
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"
#include "support/WriteLock.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <numeric>
#include <thread>

using namespace pastrelo;

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());

// Where a removal's rows are deleted: on the main connection, or by the worker.
enum class Writer { here, worker };

class BulkRemovalTest : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setBackgroundRemovalThreshold(GetParam() == Writer::worker ? 1 : 1'000'000);
        tester = std::make_unique<QAbstractItemModelTester>(store->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // `count` items, "n0" the oldest and at the bottom; every third has an image file.
    void history(int count)
    {
        QList<ClipboardItem> items;
        for (int n = 0; n < count; ++n) {
            const QString text = QStringLiteral("n%1").arg(n);
            const QDateTime at = kStart.addSecs(n);
            std::optional<QString> image;
            if (n % 3 == 0) {
                image = FileStorage::imagesDirectory() + QStringLiteral("/%1.png").arg(text);
                QFile file(*image);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("png") == 3);
            }
            items.append(ClipboardItem(QUuid::createUuid(), image ? ClipboardType::image : ClipboardType::text, at, at,
                                       text, image, std::nullopt, QStringLiteral("Editor"), std::nullopt, false, false,
                                       false, ContentHasher::hash(text)));
        }
        ClipboardRepository(manager.db()).insertAll(items);
        store->reloadFromDatabase();
    }

    QSet<QUuid> idsAt(const std::vector<int>& rows) const
    {
        QSet<QUuid> ids;
        for (const int row : rows)
            ids.insert(store->items().at(row).id);
        return ids;
    }
    QStringList texts() const
    {
        QStringList result;
        for (const ClipboardItem& item : store->items())
            result << *item.text;
        return result;
    }
    QList<ClipboardItem> stored() { return ClipboardRepository(manager.db()).fetchAll(); }
    QStringList existingImages(const QList<ClipboardItem>& items) const
    {
        QStringList result;
        for (const ClipboardItem& item : items) {
            if (item.imagePath && QFile::exists(*item.imagePath))
                result << *item.text;
        }
        return result;
    }
    void exec(const QByteArray& sql) { ASSERT_TRUE(Statement::exec(manager.db(), sql.constData())) << sql.constData(); }

    QString folder = test::makeTempDir(QStringLiteral("bulk"));
    DatabaseManager manager{[this] { return folder; }};
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ScopedLogCapture capture;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, BulkRemovalTest, ::testing::Values(Writer::here, Writer::worker),
                         [](const auto& param) { return param.param == Writer::here ? "WrittenHere" : "ByTheWorker"; });

// A few runs reach the views as removals, many scattered rows as one reset told beforehand
// with its rows; either way the database ends as the list and the removed items' files are gone.
TEST_P(BulkRemovalTest, RowsFilesAndSignalsForEachShapeOfRemoval)
{
    struct Case {
        const char* name;
        int size;
        std::vector<int> rows; // store rows to remove
        int removals;          // rowsRemoved signals
        bool reset;
    };
    std::vector<int> everyOther;
    for (int row = 0; row < 160; row += 2)
        everyOther.push_back(row);
    const auto range = [](int first, int end) {
        std::vector<int> rows(static_cast<std::size_t>(end - first));
        std::iota(rows.begin(), rows.end(), first);
        return rows;
    };
    // Most of a long list: the rows that stay move out of it rather than the others.
    std::vector<int> allButEveryHundredth;
    for (int row = 0; row < 1500; ++row) {
        if (row % 100 != 50)
            allButEveryHundredth.push_back(row);
    }
    const std::vector<Case> cases{
        {"three runs", 12, {0, 1, 5, 9, 10, 11}, 3, false},
        {"everything", 30, range(0, 30), 1, false},
        {"eighty scattered rows", 160, everyOther, 0, true},
        {"most of a long list in one run", 1500, range(100, 1500), 1, false},
        {"most of a long list in runs", 1500, allButEveryHundredth, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->clearAll();
        store->waitForRemoval();
        history(c.size);
        const QList<ClipboardItem> before = store->items();
        QList<ClipboardItem> kept;
        QList<ClipboardItem> removed;
        for (int row = 0; row < before.size(); ++row)
            (std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end() ? removed : kept).append(before.at(row));
        QSignalSpy removals(store->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(store->model(), &QAbstractItemModel::modelReset);
        std::vector<qsizetype> announced;
        const auto hint = QObject::connect(store->model(), &ClipboardItemModel::rowsAboutToBeRemovedInReset,
                                           [&](const std::vector<qsizetype>& rows) {
                                               announced = rows;
                                               EXPECT_EQ(store->count(), c.size) << "told while the rows are there";
                                           });
        QSet<QUuid> ids = idsAt(c.rows);
        ids.insert(QUuid::createUuid()); // not listed: ignored

        store->deleteItems(ids);
        EXPECT_EQ(store->items(), kept);
        EXPECT_EQ(removals.count(), c.removals);
        EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
        EXPECT_EQ(announced, c.reset ? std::vector<qsizetype>(c.rows.begin(), c.rows.end()) : std::vector<qsizetype>());
        for (const ClipboardItem& item : std::as_const(kept))
            EXPECT_EQ(store->rowOf(item.id), store->items().indexOf(item));
        store->waitForRemoval();
        EXPECT_FALSE(store->isWritingRemoval());
        EXPECT_EQ(stored(), kept);
        EXPECT_EQ(existingImages(removed), QStringList());
        EXPECT_EQ(existingImages(kept).size(), std::count_if(kept.cbegin(), kept.cend(), [](const auto& item) {
                      return item.imagePath.has_value();
                  }));
        QObject::disconnect(hint);
    }
    // The indexes followed: a repeated copy of a kept item still merges with it.
    const ClipboardItem oldest = store->items().last();
    store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, kStart, kStart.addDays(1), oldest.text,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, false,
                             oldest.contentHash));
    EXPECT_EQ(store->items().first().id, oldest.id);
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

TEST_P(BulkRemovalTest, ClearAllSparesPinnedItemsOnlyAndTheirFiles)
{
    history(9);
    const QList<ClipboardItem> before = store->items();
    store->togglePin(before.at(0).id); // n8
    store->togglePin(before.at(5).id); // n3, with an image
    store->toggleFavorite(before.at(2).id);
    store->clearAll();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("n8"), QStringLiteral("n3")}));
    store->waitForRemoval();
    EXPECT_EQ(stored(), store->items());
    EXPECT_EQ(existingImages(before), QStringList{QStringLiteral("n3")});
}

// The sweeps remove what they pick in one step, each run of rows told once, pinned and starred
// items (and their pictures) spared; the rows and files go as for any removal.
TEST_P(BulkRemovalTest, SweepsRemoveTheirItemsAtOnceSparingPinnedAndStarred)
{
    struct Case {
        const char* name;
        std::function<void()> sweep;
        QStringList kept;
        int runs;
    };
    QStringList newest;
    for (int n = 29; n >= 21; --n)
        newest << QStringLiteral("n%1").arg(n);
    const QStringList spared{QStringLiteral("n15"), QStringLiteral("n1"), QStringLiteral("n0")};
    const std::vector<Case> cases{
        // Created before kStart + 20 s, the cut-off an hour before the clock.
        {"retention", [this] {
             store->setClock([] { return kStart.addSecs(3600 + 20); });
             store->enforceRetention(1);
         },
         newest + QStringList{QStringLiteral("n20")} + spared, 2},
        {"limit", [this] { store->enforceLimit(12); }, newest + spared, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setClock({});
        store->clearAll();
        store->waitForRemoval();
        for (const ClipboardItem& item : store->items())
            store->togglePin(item.id);
        store->clearAll();
        store->waitForRemoval();
        history(30);
        const QList<ClipboardItem> before = store->items();
        store->togglePin(before.at(29).id);  // n0, a picture
        store->toggleFavorite(before.at(28).id); // n1
        store->togglePin(before.at(14).id);  // n15, a picture
        QSignalSpy removals(store->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(store->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(store.get(), &ClipboardStore::itemsChanged);

        c.sweep();
        EXPECT_EQ(texts(), c.kept);
        EXPECT_EQ(removals.count(), c.runs);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(store->isWritingRemoval(), GetParam() == Writer::worker);
        store->waitForRemoval();
        EXPECT_EQ(stored(), store->items());
        QStringList pictures;
        for (const ClipboardItem& item : before) {
            if (item.imagePath && QFile::exists(*item.imagePath))
                pictures << *item.text;
        }
        QStringList keptPictures;
        for (const QString& text : c.kept) {
            if (text.mid(1).toInt() % 3 == 0)
                keptPictures << text;
        }
        EXPECT_EQ(pictures, keptPictures) << "the pictures of the items kept, and only those";
    }
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

// One failing row, in the middle of the batch: every row stays, every file too, and the list
// shows them where they were.
TEST_P(BulkRemovalTest, AWriteThatFailsHalfwayLeavesEverythingAsItWas)
{
    struct Case {
        const char* name;
        int size;
        std::vector<int> rows;
    };
    std::vector<int> most;
    for (int row = 0; row < 1500; ++row) {
        if (row % 7 != 0)
            most.push_back(row);
    }
    for (const Case& c : {Case{"a few rows", 12, {0, 3, 6, 9, 10, 11}}, Case{"most of a long list", 1500, most}}) {
        SCOPED_TRACE(c.name);
        exec("DROP TRIGGER IF EXISTS keep;");
        store->clearAll();
        store->waitForRemoval();
        history(c.size);
        const QList<ClipboardItem> before = store->items();
        exec("CREATE TRIGGER keep BEFORE DELETE ON clipboard_items WHEN OLD.id = '"
             + before.at(c.rows.at(c.rows.size() / 2)).idString().toLatin1() + "' BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        capture.clear();
        QSignalSpy finished(store.get(), &ClipboardStore::removalFinished);
        store->deleteItems(idsAt(c.rows));
        store->waitForRemoval();
        EXPECT_EQ(capture.printed(),
                  QStringList{QStringLiteral("Failed to delete item from DB: Query failed: Execute delete failed")});
        EXPECT_EQ(store->items(), before);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(existingImages(before).size(), (c.size + 2) / 3);
        const int writesOver = GetParam() == Writer::worker ? 1 : 0;
        EXPECT_EQ(finished.count(), writesOver);
        // The worker's own notice, come late, changes nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(store->items(), before);
        EXPECT_EQ(finished.count(), writesOver);
    }
}

class BackgroundRemovalTest : public BulkRemovalTest {};
INSTANTIATE_TEST_SUITE_P(, BackgroundRemovalTest, ::testing::Values(Writer::worker),
                         [](const auto&) { return "ByTheWorker"; });

// The main thread never waits for the worker's write: a new copy is listed at once, and what is
// asked for meanwhile is applied, in its order, once the rows are gone.
TEST_P(BackgroundRemovalTest, ChangesMadeDuringTheWriteWaitForItInOrder)
{
    history(6);
    const QList<ClipboardItem> before = store->items();
    test::WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
    store->deleteItems(idsAt({0, 1}));
    EXPECT_TRUE(store->isWritingRemoval());
    const ClipboardItem copy(QUuid::createUuid(), ClipboardType::text, kStart.addDays(1), kStart.addDays(1),
                             QStringLiteral("copied meanwhile"), std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, false, false, false, ContentHasher::hash(QStringLiteral("copied meanwhile")));
    store->add(copy);
    EXPECT_EQ(store->items().first(), copy);
    store->togglePin(before.at(2).id);
    store->deleteItem(before.at(3).id);
    EXPECT_EQ(store->count(), 5) << "only the copy is applied while the rows are being deleted";
    EXPECT_FALSE(store->items().at(1).isPinned);

    lock.release();
    QSignalSpy finished(store.get(), &ClipboardStore::removalFinished);
    ASSERT_TRUE(finished.wait(5000));
    store->waitForRemoval(); // the delete that waited is a removal of its own
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("copied meanwhile"), QStringLiteral("n3"), QStringLiteral("n1"),
                                    QStringLiteral("n0")}));
    EXPECT_TRUE(store->items().at(1).isPinned);
    EXPECT_EQ(stored(), store->items());
}

TEST_P(BackgroundRemovalTest, QuittingDuringTheWriteFinishesItAndWhatWaited)
{
    history(4);
    const QSet<QUuid> ids = idsAt({0, 1});
    const QSet<QUuid> next = idsAt({2});
    const QByteArray file = sqlite3_db_filename(manager.db(), "main");
    {
        test::WriteLock lock(file);
        store->deleteItems(ids);
        store->deleteItems(next); // waits, then is written by a worker of its own
        store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, kStart.addDays(1), kStart.addDays(1),
                                 QStringLiteral("last copy"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 false, false, false, ContentHasher::hash(QStringLiteral("last copy"))));
        std::thread release = lock.releaseAfter(std::chrono::milliseconds(50));
        tester.reset();
        store.reset();
        release.join();
    }
    QStringList rows;
    for (const ClipboardItem& item : stored())
        rows << *item.text;
    EXPECT_EQ(rows, (QStringList{QStringLiteral("last copy"), QStringLiteral("n0")}));
}

namespace {

ClipboardItem copyOf(const QString& text)
{
    const QDateTime at = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), std::nullopt, false, false, false, ContentHasher::hash(text));
}

} // namespace

// The monitor's tick during a sweep's write: the copy is listed at once and stored once, after the
// sweep; the limit that follows it, and the same copy made again, wait for the write.
TEST_P(BackgroundRemovalTest, ACopyDuringASweepIsListedAtOnceAndStoredOnce)
{
    history(6);
    test::WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
    store->setClock([] { return kStart.addSecs(3600 + 4); });
    store->enforceRetention(1); // n0 to n3
    ASSERT_TRUE(store->isWritingRemoval());
    const ClipboardItem copy = copyOf(QStringLiteral("Встреча — “東京” 🎉 مرحبا"));
    store->add(copy);
    store->enforceLimit(2);
    store->add(copyOf(*copy.text));
    EXPECT_EQ(texts(), (QStringList{*copy.text, QStringLiteral("n5"), QStringLiteral("n4")}));
    EXPECT_EQ(store->items().first().id, copy.id);

    lock.release();
    QSignalSpy finished(store.get(), &ClipboardStore::removalFinished);
    ASSERT_TRUE(finished.wait(5000));
    store->waitForRemoval();
    EXPECT_EQ(texts(), (QStringList{*copy.text, QStringLiteral("n5")}));
    EXPECT_EQ(store->items().first().id, copy.id);
    EXPECT_EQ(store->pendingItemCount(), 0);
    EXPECT_EQ(stored(), store->items());
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

// A sweep whose write fails gives its items back below the copy listed meanwhile, and says so
// once: the same failure at the next copy's sweep is not told again. A few rows, and most of a
// long list (whose job keeps the old list whole).
TEST_P(BackgroundRemovalTest, AFailedSweepPutsItsItemsBackBelowTheNewCopyAndTellsOnce)
{
    for (const auto& [size, expired] : {std::pair{8, 6}, std::pair{1500, 1400}}) {
        SCOPED_TRACE(size);
        exec("DROP TRIGGER IF EXISTS keep;");
        store->setClock({});
        store->clearAll();
        store->waitForRemoval();
        history(size);
        const QList<ClipboardItem> before = store->items();
        exec("CREATE TRIGGER keep BEFORE DELETE ON clipboard_items WHEN OLD.id = '"
             + before.at(size - 1 - expired / 2).idString().toLatin1() + "' BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        capture.clear();
        test::ScopedNoticeCapture notices;
        store->setSweepRetryDelay(std::chrono::milliseconds(0)); // each copy's sweep tries again
        store->setClock([expired = expired] { return kStart.addSecs(3600 + expired); });
        QList<ClipboardItem> expected = before;
        for (const QString& text : {QStringLiteral("first ✓ copy"), QStringLiteral("второй")}) {
            test::WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
            store->enforceRetention(1);
            ASSERT_TRUE(store->isWritingRemoval());
            const ClipboardItem copy = copyOf(text);
            store->add(copy);
            EXPECT_EQ(store->items().first(), copy);
            EXPECT_EQ(store->count(), expected.size() + 1 - expired);
            lock.release();
            store->waitForRemoval();
            expected.prepend(copy);
            EXPECT_EQ(store->items(), expected);
            EXPECT_EQ(stored(), store->items());
        }
        EXPECT_EQ(capture.printed(),
                  QStringList(2, QStringLiteral("Failed to delete item from DB: Query failed: Execute delete failed")));
        // Told once, as a write that fails is: the sweep was never asked for.
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.notices().first().title, QStringLiteral("Clipboard history not saved"));
        EXPECT_TRUE(notices.notices().first().message.contains(manager.databasePath()));
        exec("DROP TRIGGER keep;");
        store->enforceRetention(1); // written: the next failure is told again
        store->waitForRemoval();
    }
}

namespace {

// A log of a few hundred kilobytes in several scripts, sealed as the capture seals a long copy.
QString longLog()
{
    QString log;
    for (int n = 0; log.size() < 300'000; ++n)
        log += QStringLiteral("%1 WARN Ошибка “диска” — 書き込み失敗 خطأ 🚨\n").arg(n);
    return log;
}

} // namespace

// A row whose text was sealed ahead is written by a worker while the item is listed at once; what
// is asked for meanwhile (a copy, a pin, a delete, a repeat of the same text) waits, in its order.
TEST_P(BackgroundRemovalTest, ALongRowIsWrittenByAWorkerAndWhatFollowsWaitsForIt)
{
    history(3);
    const QList<ClipboardItem> before = store->items();
    const ClipboardItem log = copyOf(longLog());
    const auto sealed = std::make_shared<const QByteArray>(store->textSealer()(*log.text).value());
    {
        test::WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
        store->add(log, sealed);
        EXPECT_TRUE(store->isWritingRow());
        EXPECT_EQ(store->items().first(), log);
        store->add(copyOf(QStringLiteral("короткая заметка")));
        store->togglePin(before.at(2).id);
        store->deleteItem(before.at(1).id);
        EXPECT_EQ(store->count(), 4) << "nothing else is applied while the row is being written";
        EXPECT_FALSE(store->items().at(3).isPinned);
        lock.release();
        ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingRow(); }));
        store->waitForRemoval(); // the delete that waited is a removal of its own
    }
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("короткая заметка"), *log.text, QStringLiteral("n2"),
                                    QStringLiteral("n0")}));
    EXPECT_TRUE(store->items().at(3).isPinned);
    EXPECT_EQ(stored(), store->items());
    EXPECT_EQ(store->pendingItemCount(), 0);

    // The same text again moves its item up and is written the same way.
    ClipboardItem again = copyOf(*log.text);
    store->add(again, sealed);
    EXPECT_TRUE(store->isWritingRow());
    EXPECT_EQ(store->items().first().id, log.id);
    store->waitForRemoval();
    EXPECT_EQ(store->count(), 4);
    EXPECT_EQ(stored(), store->items());
}

// Never lost: a row the engine refuses stays listed, pending, and is written once it can be; a
// quit during the write finishes it.
TEST_P(BackgroundRemovalTest, ALongRowThatFailsIsPendingAndAQuitFinishesTheWrite)
{
    history(2);
    exec("CREATE TRIGGER refuse BEFORE INSERT ON clipboard_items WHEN length(NEW.text_content) > 100000"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const ClipboardItem log = copyOf(longLog());
    store->add(log, std::make_shared<const QByteArray>(store->textSealer()(*log.text).value()));
    ASSERT_TRUE(test::waitUntil([&] { return !store->isWritingRow(); }));
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral("Failed to insert item to DB: Query failed: Execute insert failed")});
    EXPECT_EQ(store->items().first(), log);
    EXPECT_EQ(store->pendingItemCount(), 1);
    EXPECT_EQ(stored().size(), 2);
    exec("DROP TRIGGER refuse;");
    store->writePendingNow();
    EXPECT_EQ(store->pendingItemCount(), 0);
    EXPECT_EQ(stored(), store->items());

    const ClipboardItem last = copyOf(QStringLiteral("последний ") + *log.text);
    {
        test::WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
        store->add(last, std::make_shared<const QByteArray>(store->textSealer()(*last.text).value()));
        ASSERT_TRUE(store->isWritingRow());
        std::thread release = lock.releaseAfter(std::chrono::milliseconds(50));
        tester.reset();
        store.reset();
        release.join();
    }
    const QList<ClipboardItem> rows = stored();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first().text, last.text);
}
