// Loading a long history in the background: newest rows first, the rest appended, and the
// changes made meanwhile applied in their order.
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace pastrelo;

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());

ClipboardItem textItem(const QString& text, const QDateTime& created)
{
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, created, created, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false, false,
                         ContentHasher::hash(text));
}

QStringList textsOf(const QList<ClipboardItem>& items)
{
    QStringList texts;
    for (const ClipboardItem& item : items)
        texts << item.text.value_or(QString());
    return texts;
}

class LoadingTest : public ::testing::Test {
protected:
    static constexpr int historySize = 3000;

    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        // Item n copied at second n; then the oldest copied again, so it leads by update time
        // while its row is the first: the order is by update, not by row.
        QList<ClipboardItem> items;
        for (int n = 0; n < historySize; ++n)
            items.append(textItem(QStringLiteral("item %1").arg(n), kStart.addSecs(n)));
        items[0].updatedAt = kStart.addSecs(historySize);
        ClipboardRepository(manager.db()).insertAll(items);
        // The store's own first load happens in its constructor; start it on an empty list.
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
        tester = std::make_unique<QAbstractItemModelTester>(store->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QList<ClipboardItem> stored() { return ClipboardRepository(manager.db()).fetchAll(); }

    bool waitForLoad()
    {
        return test::waitUntil([this] { return !store->isLoading(); }, std::chrono::seconds(20));
    }

    // Starts a background load; `atNewest` runs the moment its newest rows replace the list (in
    // one reset), before anything else of the load can happen.
    bool loadNewestFirst(int firstRows, const std::function<void()>& atNewest)
    {
        bool seen = false;
        const QMetaObject::Connection connection =
            QObject::connect(store->model(), &QAbstractItemModel::modelReset, [&] {
                if (!seen) {
                    seen = true;
                    atNewest();
                }
            });
        store->loadFromDatabaseInBackground(firstRows);
        const bool loading = store->isLoading();
        const bool shown = test::waitUntil([&seen] { return seen; }, std::chrono::seconds(20));
        QObject::disconnect(connection);
        return loading && shown;
    }

    QString folder = test::makeTempDir(QStringLiteral("loading"));
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = kStart.addDays(1);
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ScopedLogCapture capture;
};

} // namespace

TEST_F(LoadingTest, NewestRowsComeAtOnceAndTheRestIsAppendedInOrder)
{
    const QList<ClipboardItem> expected = stored();
    ASSERT_EQ(expected.size(), historySize);
    ASSERT_EQ(expected.first().text, QStringLiteral("item 0"));

    QSignalSpy finished(store.get(), &ClipboardStore::loadingFinished);
    QSignalSpy inserted(store->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(store->model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(loadNewestFirst(50, [&] {
        EXPECT_TRUE(store->isLoading());
        EXPECT_EQ(store->items(), expected.mid(0, 50));
        EXPECT_EQ(finished.count(), 0);
    }));

    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->items(), expected);
    // One reset for the newest rows, then the rest below them as one insert: the rows on screen stay.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 50);
    EXPECT_EQ(inserted.first().at(2).toInt(), historySize - 1);
    EXPECT_EQ(store->rowOf(expected.last().id), historySize - 1);
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));

    // A history shorter than the first rows is read once, and comes as one reset.
    ClipboardStore small{ClipboardRepository(manager.db())};
    QSignalSpy smallFinished(&small, &ClipboardStore::loadingFinished);
    QSignalSpy smallReset(small.model(), &QAbstractItemModel::modelReset);
    QSignalSpy smallInserted(small.model(), &QAbstractItemModel::rowsInserted);
    small.loadFromDatabaseInBackground(historySize + 1);
    EXPECT_TRUE(small.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !small.isLoading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(smallFinished.count(), 1);
    EXPECT_EQ(smallReset.count(), 1);
    EXPECT_EQ(smallInserted.count(), 0);
    EXPECT_EQ(small.items(), expected);
}

TEST_F(LoadingTest, ChangesMadeWhileLoadingLandInTheirOrder)
{
    const QList<ClipboardItem> before = stored();
    // While loading: a new copy, a copy of a text whose item is not listed yet (it must merge with
    // it, not make a second entry), a pin and a delete on listed rows, and the limit.
    const ClipboardItem fresh = textItem(QStringLiteral("fresh copy"), now);
    const ClipboardItem oldest = before.last();
    ClipboardItem again = textItem(*oldest.text, now.addSecs(3));
    const QUuid pinned = before.at(5).id;
    const QUuid deleted = before.at(6).id;
    ASSERT_TRUE(loadNewestFirst(20, [&] {
        store->add(fresh);
        store->add(again);
        store->togglePin(pinned);
        store->deleteItem(deleted);
        store->enforceLimit(historySize - 100);
        // Nothing is applied to the half-loaded list.
        EXPECT_EQ(store->count(), 20);
        EXPECT_EQ(store->items(), before.mid(0, 20));
    }));

    ASSERT_TRUE(waitForLoad());
    const QList<ClipboardItem>& items = store->items();
    ASSERT_EQ(items.size(), historySize - 100);
    EXPECT_EQ(items.at(0).id, oldest.id); // merged and moved to the top, keeping its id
    EXPECT_EQ(items.at(1).id, fresh.id);
    EXPECT_TRUE(store->item(pinned)->isPinned);
    EXPECT_EQ(store->item(deleted), nullptr);
    EXPECT_EQ(store->item(again.id), nullptr);
    EXPECT_EQ(items, stored()); // a restart shows the same
    // The limit trimmed the oldest items once the whole history was there.
    EXPECT_EQ(textsOf(items).mid(2, 3), textsOf(before).mid(0, 3));
    EXPECT_EQ(store->item(before.at(historySize - 2).id), nullptr);
}

TEST_F(LoadingTest, QuittingDuringTheLoadKeepsTheCopiesMadeMeanwhile)
{
    const QList<ClipboardItem> before = stored();
    store->loadFromDatabaseInBackground(20);
    ASSERT_TRUE(store->isLoading());
    const ClipboardItem fresh = textItem(QStringLiteral("copied at the last moment"), now);
    ClipboardItem again = textItem(*before.last().text, now.addSecs(1));
    store->add(fresh);
    store->add(again);
    tester.reset();
    store.reset();

    const QList<ClipboardItem> after = stored();
    ASSERT_EQ(after.size(), historySize + 1);
    EXPECT_EQ(after.at(0).id, before.last().id);
    EXPECT_EQ(after.at(1).id, fresh.id);

    // Without pending changes quitting does not wait for the rest of the history.
    ClipboardStore other{ClipboardRepository(manager.db())};
    other.loadFromDatabaseInBackground(20);
}

TEST_F(LoadingTest, ReloadDuringTheLoadSupersedesIt)
{
    store->loadFromDatabaseInBackground(20);
    const ClipboardItem fresh = textItem(QStringLiteral("fresh"), now);
    store->add(fresh);
    QSignalSpy finished(store.get(), &ClipboardStore::loadingFinished);
    store->reloadFromDatabase();
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(store->count(), historySize + 1);
    EXPECT_EQ(store->items().first().id, fresh.id);
    // The superseded worker's notice changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->items(), stored());
}

TEST_F(LoadingTest, NewestRowsAreTheHeadOfTheFullOrder)
{
    // Ties within one millisecond, decided by row, newest first.
    ClipboardItem first = textItem(QStringLiteral("tie a"), kStart.addDays(2));
    ClipboardItem second = textItem(QStringLiteral("tie b"), kStart.addDays(2));
    ClipboardRepository(manager.db()).insertAll({first, second});
    ASSERT_TRUE(Statement::exec(manager.db(), "UPDATE clipboard_items SET updated_at = updated_at + 0.0004"
                                              " WHERE text_content IS NOT NULL AND rowid = 1;"));
    const QList<ClipboardItem> all = stored();
    for (const int limit : {1, 2, 3, 50, historySize + 2, historySize + 10}) {
        int rows = -1;
        EXPECT_EQ(ClipboardRepository(manager.db()).fetchNewest(limit, &rows), all.mid(0, limit)) << limit;
        EXPECT_EQ(rows, std::min(limit, historySize + 2)) << limit;
    }
}

// A worker that cannot open the database a second time (the file was moved while the program
// runs) leaves nothing half-read: the store reads the history over its own connection.
TEST_F(LoadingTest, AWorkerThatCannotOpenTheFileLeavesTheLoadToTheStoresConnection)
{
    // Written after the store's first load, so only a new read lists it.
    ClipboardRepository(manager.db()).insertAll({textItem(QStringLiteral("written since"), now)});
    const QList<ClipboardItem> expected = stored();
    ASSERT_EQ(expected.size(), historySize + 1);
    ASSERT_TRUE(QFile::rename(manager.databasePath(), manager.databasePath() + QStringLiteral(".moved")));
    QSignalSpy finished(store.get(), &ClipboardStore::loadingFinished);
    store->loadFromDatabaseInBackground(50);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->items(), expected);
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

// The rows below the newest ones come in parts, each at a turn of its own, so input and painting
// go on between them; the load lasts until the last one, and what is asked for meanwhile waits
// for it. A row still to come is not looked up.
TEST_F(LoadingTest, TheRestComesInPartsWithTheEventLoopTurningBetween)
{
    const QList<ClipboardItem> expected = stored();
    store->setRowsPerLoadStep(1000);
    QTimer turns;
    int turned = 0;
    QObject::connect(&turns, &QTimer::timeout, [&turned] { ++turned; });
    turns.start(0);
    struct Part {
        int first, last, turn;
        qsizetype finishedSoFar;
        std::optional<qsizetype> lastRow;
    };
    QList<Part> parts;
    const ClipboardItem fresh = textItem(QStringLiteral("“copied” between the parts — 東京 🎉"), now);
    QSignalSpy finished(store.get(), &ClipboardStore::loadingFinished);
    const QMetaObject::Connection connection = QObject::connect(
        store->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            if (!store->isLoading())
                return; // the copy, once the load is over
            parts.append({first, last, turned, finished.count(), store->rowOf(expected.last().id)});
            EXPECT_EQ(store->rowOf(expected.at(last).id), last);
            EXPECT_EQ(store->item(expected.at(std::min(last + 1, historySize - 1)).id) != nullptr,
                      last == historySize - 1);
            if (parts.size() == 1)
                store->add(fresh);
        });
    ASSERT_TRUE(loadNewestFirst(50, [] {}));
    ASSERT_TRUE(waitForLoad());
    QObject::disconnect(connection);

    ASSERT_EQ(parts.size(), 3);
    const QList<std::pair<int, int>> ranges{{50, 1049}, {1050, 2049}, {2050, 2999}};
    for (qsizetype n = 0; n < parts.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::pair(parts.at(n).first, parts.at(n).last), ranges.at(n));
        EXPECT_EQ(parts.at(n).finishedSoFar, 0);
        EXPECT_EQ(parts.at(n).lastRow.has_value(), n == 2);
        if (n > 0) {
            EXPECT_GT(parts.at(n).turn, parts.at(n - 1).turn) << "no turn of the event loop between two parts";
        }
    }
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(store->count(), historySize + 1);
    EXPECT_EQ(store->items().first().id, fresh.id);
    EXPECT_EQ(store->items().mid(1), expected);
    EXPECT_EQ(store->rowOf(expected.last().id), historySize);
    EXPECT_EQ(store->items(), stored());
    EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
}

// Quitting, or reading the history again, between two parts: the copy made meanwhile is kept and
// the whole history is listed.
TEST_F(LoadingTest, QuittingOrReloadingBetweenThePartsKeepsTheCopyAndTheWholeHistory)
{
    const QList<ClipboardItem> before = stored();
    tester.reset();
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "reload");
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setRowsPerLoadStep(1000);
        const ClipboardItem fresh = textItem(QStringLiteral("Встреча %1").arg(quit ? 1 : 2), now = now.addSecs(10));
        bool firstPart = false;
        const QMetaObject::Connection connection =
            QObject::connect(store->model(), &QAbstractItemModel::rowsInserted, [&] {
                if (std::exchange(firstPart, true))
                    return;
                store->add(fresh);
                // Before the next part's turn.
                QMetaObject::invokeMethod(
                    store.get(),
                    [&, quit] {
                        if (quit)
                            store.reset();
                        else
                            store->reloadFromDatabase();
                    },
                    Qt::QueuedConnection);
            });
        store->loadFromDatabaseInBackground(50);
        ASSERT_TRUE(test::waitUntil([&] { return !store || !store->isLoading(); }, std::chrono::seconds(20)));
        if (store)
            QObject::disconnect(connection);
        ASSERT_TRUE(firstPart);
        const QList<ClipboardItem> after = stored();
        ASSERT_EQ(after.size(), before.size() + (quit ? 1 : 2));
        EXPECT_EQ(after.first().id, fresh.id);
        EXPECT_EQ(after.mid(after.size() - before.size()), before);
        if (!quit) {
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->items(), after);
        }
    }
}
