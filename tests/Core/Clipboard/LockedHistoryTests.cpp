// The history while the data key cannot be had: a real database file and real encryption, with
// the Secret Service played by a fake that can be locked and opened again.
#include "CaptureTestSupport.h"

#include "Core/Clipboard/ClipboardReader.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/FakeSecretStore.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using State = SecretStore::State;

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'750'000'000 + seconds, QTimeZone::utc());
}

ClipboardItem item(ClipboardType type, qint64 time, std::optional<QString> text, std::optional<QString> imagePath = {},
                   std::optional<QString> hash = {})
{
    return ClipboardItem(QUuid::createUuid(), type, at(time), at(time), std::move(text), std::move(imagePath),
                         std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false,
                         false, std::move(hash));
}

struct Row {
    QString id;
    std::optional<QString> text;
    std::optional<QString> hash;
};

class LockedHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        FileStorage::resetForTesting();
        manager.open();
        DatabaseMigration::migrate(manager.db());
        // An earlier run made the identifier while the keyring was open and stored a history.
        earlier = std::make_unique<EncryptionService>(secrets, &defaults);
        ASSERT_TRUE(earlier->getAppInstanceID());
    }

    // This run: the keyring as the test sets it, a store on the same database.
    void launch(std::chrono::milliseconds retry = std::chrono::milliseconds(20))
    {
        service = std::make_unique<EncryptionService>(secrets, &defaults, std::chrono::hours(1));
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db(), service.get()));
        store->setKeyRetryInterval(retry);
        tester = std::make_unique<QAbstractItemModelTester>(store->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void storeEarlier(const QList<ClipboardItem>& items)
    {
        ClipboardRepository(manager.db(), earlier.get()).insertAll(items);
    }

    QString hashOf(const QByteArray& bytes) { return earlier->keyedContentHash(bytes).value_or(QString()); }

    QList<Row> rows()
    {
        QList<Row> result;
        Statement s(manager.db(), "SELECT id, text_content, content_hash FROM clipboard_items ORDER BY updated_at DESC;");
        while (s.step() == Statement::Step::row)
            result.append({s.columnText(0), s.columnOptionalText(1), s.columnOptionalText(2)});
        return result;
    }

    QStringList listedTexts() const
    {
        QStringList texts;
        for (const ClipboardItem& listed : store->items())
            texts << listed.text.value_or(QStringLiteral("<image>"));
        return texts;
    }

    // No stored form of a text ever shows as an item's text.
    void expectNoSealedTextListed()
    {
        QSet<QString> sealed;
        for (const Row& row : rows()) {
            if (row.text)
                sealed.insert(*row.text);
        }
        for (const ClipboardItem& listed : store->items())
            EXPECT_FALSE(listed.text && sealed.contains(*listed.text)) << listed.text->toStdString();
    }

    QString folder = makeTempDir(QStringLiteral("locked"));
    DatabaseManager manager{[this] { return folder; }};
    UserDefaults defaults{makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json")};
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::unique_ptr<EncryptionService> earlier;
    std::unique_ptr<EncryptionService> service;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(LockedHistoryTest, LockedRowsWaitAndCopiesMadeMeanwhileAreWrittenOnceTheKeyringOpens)
{
    const QImage image = picture(3);
    const std::optional<QString> storedImage = FileStorage::saveImage(image);
    ASSERT_TRUE(storedImage);
    const ClipboardItem older = item(ClipboardType::text, 10, QStringLiteral("older text"), {},
                                     hashOf(QByteArrayLiteral("older text")));
    const ClipboardItem picture3 = item(ClipboardType::image, 20, std::nullopt, storedImage,
                                        hashOf(ClipboardReader::canonicalImageBytes(image)));
    const ClipboardItem newest = item(ClipboardType::text, 30, QStringLiteral("newest before the restart"), {},
                                      hashOf(QByteArrayLiteral("newest before the restart")));
    storeEarlier({older, picture3, newest});

    secrets->state = State::locked;
    launch();
    // Only what needs no key is listed; the texts stay in the database, sealed as they were.
    EXPECT_EQ(listedTexts(), QStringList{QStringLiteral("<image>")});
    EXPECT_EQ(store->lockedItemCount(), 2);
    expectNoSealedTextListed();

    // Copies while locked: the reader could hash none of them.
    const std::optional<QString> copiedImage = FileStorage::saveImage(image);
    ASSERT_TRUE(copiedImage);
    store->add(item(ClipboardType::text, 40, QStringLiteral("copied while locked")));
    store->add(item(ClipboardType::image, 41, std::nullopt, copiedImage));
    store->add(item(ClipboardType::text, 42, QStringLiteral("older text")));
    EXPECT_EQ(store->pendingItemCount(), 3);
    EXPECT_EQ(listedTexts(), (QStringList{QStringLiteral("older text"), QStringLiteral("<image>"),
                                          QStringLiteral("copied while locked"), QStringLiteral("<image>")}));
    EXPECT_EQ(rows().size(), 3); // nothing written without the key
    QTest::qWait(100);
    EXPECT_TRUE(store->isWaitingForKey());

    QSignalSpy changed(store.get(), &ClipboardStore::lockedItemsChanged);
    secrets->state = State::available;
    ASSERT_TRUE(waitUntil([&] { return !store->isWaitingForKey(); }));
    EXPECT_GE(changed.count(), 1);

    // The locked rows joined by their times; the repeated text and picture merged into the items
    // they repeat, which took the copies' places; the new text was hashed and written.
    EXPECT_EQ(listedTexts(), (QStringList{QStringLiteral("older text"), QStringLiteral("<image>"),
                                          QStringLiteral("copied while locked"),
                                          QStringLiteral("newest before the restart")}));
    EXPECT_EQ(store->items().at(0).id, older.id);
    EXPECT_EQ(store->items().at(0).updatedAt, at(42));
    EXPECT_EQ(store->items().at(1).id, picture3.id);
    EXPECT_FALSE(QFile::exists(*copiedImage)); // the merged copy's own file is gone
    EXPECT_EQ(store->items().at(2).contentHash, hashOf(QByteArrayLiteral("copied while locked")));
    expectNoSealedTextListed();

    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 4);
    for (const Row& row : stored) {
        ASSERT_TRUE(row.text || row.id == picture3.idString());
        if (row.text) {
            EXPECT_TRUE(earlier->decrypt(*row.text)) << row.id.toStdString(); // sealed, under the same key
        }
        EXPECT_TRUE(row.hash && row.hash->size() == 64);
    }
    EXPECT_EQ(stored.first().id, older.idString());

    // A later copy of the same text merges as usual.
    store->add(item(ClipboardType::text, 50, QStringLiteral("copied while locked"), {},
                    hashOf(QByteArrayLiteral("copied while locked"))));
    EXPECT_EQ(store->count(), 4);
    EXPECT_EQ(listedTexts().first(), QStringLiteral("copied while locked"));
}

TEST_F(LockedHistoryTest, LimitRetentionAndClearAllNeverRemoveARowForBeingUnreadable)
{
    storeEarlier({item(ClipboardType::text, -100'000, QStringLiteral("very old")),
                  item(ClipboardType::text, 10, QStringLiteral("recent"))});
    secrets->state = State::locked;
    launch();
    store->add(item(ClipboardType::text, 60, QStringLiteral("pending")));
    store->enforceLimit(0);
    store->enforceRetention(1);
    store->clearAll();
    EXPECT_EQ(store->count(), 0);
    EXPECT_EQ(store->pendingItemCount(), 0); // cleared by the user, never written
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(store->lockedItemCount(), 2);

    secrets->state = State::available;
    ASSERT_TRUE(waitUntil([&] { return !store->isWaitingForKey(); }));
    EXPECT_EQ(listedTexts(), (QStringList{QStringLiteral("recent"), QStringLiteral("very old")}));
}

// The Secret Service that held the identifier is gone: nothing is made up in its place; the rows
// wait, and so do the copies. One that answers but lost it gets a new identifier for the copies;
// the rows sealed before stay, unread and counted.
TEST_F(LockedHistoryTest, WithoutAnyIdentifierRowsAndCopiesWaitUnlessTheKeyringAnswers)
{
    storeEarlier({item(ClipboardType::text, 10, QStringLiteral("kept sealed"))});
    for (const State state : {State::unavailable, State::available}) {
        SCOPED_TRACE(int(state));
        const bool answers = state == State::available;
        secrets->entries.clear(); // the defaults still carry the mark that it lived there
        secrets->state = state;
        ScopedLogCapture capture;
        test::ScopedNoticeCapture notices;
        launch();
        store->add(item(ClipboardType::text, 20, QStringLiteral("copied")));
        QTest::qWait(150);
        EXPECT_EQ(listedTexts(), QStringList{QStringLiteral("copied")});
        EXPECT_EQ(store->lockedItemCount(), answers ? 0 : 1);
        EXPECT_EQ(store->pendingItemCount(), answers ? 0 : 1);
        EXPECT_EQ(store->isWaitingForKey(), !answers);
        EXPECT_EQ(rows().size(), answers ? 2 : 1);
        EXPECT_FALSE(defaults.contains(InstallationIdentifier::defaultsKey));
        expectNoSealedTextListed();
        EXPECT_TRUE(capture.printed().isEmpty()) << qPrintable(capture.printed().join(QLatin1Char('\n')));
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.notices().first().title,
                  answers ? QStringLiteral("Earlier history cannot be read") : QStringLiteral("Copies not saved yet"));
        if (answers) {
            EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("1 item of your history cannot be read")));
        }
    }
}

TEST_F(LockedHistoryTest, OpeningThePanelTriesAtOnce)
{
    storeEarlier({item(ClipboardType::text, 10, QStringLiteral("sealed"))});
    secrets->state = State::locked;
    launch(std::chrono::hours(1));
    EXPECT_EQ(store->lockedItemCount(), 1);
    secrets->state = State::available;
    QTest::qWait(100);
    EXPECT_EQ(store->lockedItemCount(), 1); // the next round is an hour away
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    ASSERT_TRUE(waitUntil([&] { return !store->isWaitingForKey(); }));
    EXPECT_EQ(listedTexts(), QStringList{QStringLiteral("sealed")});
}

// The key can come before the next round (the reader's own attempt at a copy): the rows held back
// join before that copy, so it merges with the one it repeats.
TEST_F(LockedHistoryTest, ACopyMadeOnceTheKeyIsBackMergesWithARowHeldBack)
{
    const ClipboardItem sealed = item(ClipboardType::text, 10, QStringLiteral("same words"), {},
                                      hashOf(QByteArrayLiteral("same words")));
    storeEarlier({sealed});
    secrets->state = State::locked;
    launch(std::chrono::hours(1));
    ASSERT_EQ(store->lockedItemCount(), 1);
    secrets->state = State::available;
    ASSERT_TRUE(service->obtainKey());
    store->add(item(ClipboardType::text, 20, QStringLiteral("same words"), {}, hashOf(QByteArrayLiteral("same words"))));
    EXPECT_FALSE(store->isWaitingForKey());
    ASSERT_EQ(store->count(), 1);
    EXPECT_EQ(store->items().first().id, sealed.id);
    EXPECT_EQ(rows().size(), 1);
}

// A long history loaded in two steps while locked: the rows held back further down count as
// locked too, and the key coming during the load (its notice ignored meanwhile) is looked at
// again at the end, so nothing stays held back.
TEST_F(LockedHistoryTest, ABackgroundLoadHoldsBackSealedRowsBelowTheNewestToo)
{
    constexpr int texts = 400;
    QList<ClipboardItem> history;
    const std::optional<QString> storedImage = FileStorage::saveImage(picture(2));
    ASSERT_TRUE(storedImage);
    for (int n = 0; n < texts; ++n) {
        history.append(item(ClipboardType::text, n * 2, QStringLiteral("text %1").arg(n)));
        // A picture needs no key; one low down and one among the newest.
        if (n == 3 || n == texts - 3)
            history.append(item(ClipboardType::image, n * 2 + 1, std::nullopt, storedImage));
    }
    storeEarlier(history);

    for (const bool unlockDuringLoad : {false, true}) {
        SCOPED_TRACE(unlockDuringLoad);
        secrets->state = State::locked;
        launch(std::chrono::milliseconds(5));
        // What the newest rows show, the moment they replace the list.
        std::optional<QStringList> atNewest;
        const QMetaObject::Connection connection = QObject::connect(store->model(), &QAbstractItemModel::modelReset, [&] {
            if (!atNewest)
                atNewest = listedTexts();
        });
        store->loadFromDatabaseInBackground(50);
        ASSERT_TRUE(store->isLoading());
        ASSERT_TRUE(waitUntil([&atNewest] { return atNewest.has_value(); }));
        QObject::disconnect(connection);
        EXPECT_EQ(*atNewest, QStringList{QStringLiteral("<image>")});
        if (unlockDuringLoad) {
            secrets->state = State::available;
            store->retryLockedItems();
        }
        ASSERT_TRUE(waitUntil([&] { return !store->isLoading(); }));
        if (!unlockDuringLoad) {
            EXPECT_EQ(listedTexts(), (QStringList{QStringLiteral("<image>"), QStringLiteral("<image>")}));
            EXPECT_EQ(store->lockedItemCount(), texts);
            expectNoSealedTextListed();
            secrets->state = State::available;
        }
        ASSERT_TRUE(waitUntil([&] { return !store->isWaitingForKey(); }));
        ASSERT_EQ(store->count(), texts + 2);
        EXPECT_EQ(store->items().first().text, QStringLiteral("text %1").arg(texts - 1));
        EXPECT_EQ(store->items().last().text, QStringLiteral("text 0"));
        EXPECT_EQ(store->items(), ClipboardRepository(manager.db(), service.get()).fetchAll());
        EXPECT_EQ(rows().size(), texts + 2);
    }
}

// Rows sealed under another identifier (the keyring's entry replaced, another installation's
// file) do not open with the key this run has: the user is told how many, and where the key is
// looked for, once; they are never removed, so the right key can still read them. The same
// when the keyring opens only after the load, with the wrong identifier in it.
TEST_F(LockedHistoryTest, RowsThatDoNotOpenWithTheKeyAreToldOnceAndKept)
{
    storeEarlier({item(ClipboardType::text, 10, QStringLiteral("«Привет» 👋")),
                  item(ClipboardType::text, 11, QStringLiteral("你好，世界")),
                  item(ClipboardType::text, 12, QStringLiteral("مرحبا بالعالم"))});
    const auto original = secrets->entries;
    ASSERT_EQ(original.size(), 1);
    for (const State first : {State::available, State::locked}) {
        SCOPED_TRACE(int(first));
        secrets->entries[secrets->entries.firstKey()] = QByteArrayLiteral("0D1B5F0E-8F2A-4C7E-B0A5-6E9D3C2B1A00");
        secrets->state = first;
        ScopedNoticeCapture notices;
        ScopedLogCapture capture;
        launch();
        secrets->state = State::available;
        store->retryLockedItems();
        ASSERT_TRUE(waitUntil([&] { return notices.count() > 0; }));
        EXPECT_EQ(notices.count(), 1);
        const QString message = notices.notices().first().message;
        EXPECT_TRUE(message.startsWith(QStringLiteral("3 items of your history cannot be read with this installation's key")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Secret Service"))) << message.toStdString();
        EXPECT_EQ(capture.logged().filter(QStringLiteral("3 items of your history cannot be read")).size(), 1);
        EXPECT_EQ(store->count(), 0);

        store->add(item(ClipboardType::text, 20, QStringLiteral("a new copy")));
        store->clearAll();
        store->reloadFromDatabase();
        QTest::qWait(50);
        EXPECT_EQ(notices.count(), 1);
        EXPECT_EQ(rows().size(), 3);
        store.reset();
    }
    // The identifier they were sealed under reads them all again.
    secrets->entries = original;
    launch();
    EXPECT_EQ(store->count(), 3);
}

// A history of 1,024 items that need no key, one sealed text, and a copy made while locked.
class LockedDuringRemovalTest : public LockedHistoryTest {
protected:
    void SetUp() override
    {
        LockedHistoryTest::SetUp();
        QList<ClipboardItem> history;
        for (int n = 0; n < 1024; ++n) {
            history.append(item(ClipboardType::file, n, std::nullopt));
            removed.insert(history.last().id);
        }
        history.append(item(ClipboardType::text, 2000, QStringLiteral("sealed «text»")));
        storeEarlier(history);
    }

    void launchLockedWithACopy(std::chrono::milliseconds retry)
    {
        secrets->state = State::locked;
        launch(retry);
        ASSERT_EQ(store->count(), 1024);
        ASSERT_EQ(store->lockedItemCount(), 1);
        store->add(item(ClipboardType::text, 3000, QStringLiteral("copied while locked — скопировано")));
        ASSERT_EQ(store->pendingItemCount(), 1);
    }

    const QStringList expected{QStringLiteral("copied while locked — скопировано"), QStringLiteral("sealed «text»")};
    QSet<QUuid> removed;
};

// The key comes while the removal is written (the watch's notice is put off meanwhile): the row
// held back joins and the copy is written once the removal is over, with nothing else prompting it.
TEST_F(LockedDuringRemovalTest, TheKeyComingMeanwhileIsTakenUpWhenItEnds)
{
    launchLockedWithACopy(std::chrono::milliseconds(20));
    {
        OtherProgramLock lock(manager.databasePath()); // keeps the removal's worker waiting
        ASSERT_TRUE(lock.isHeld());
        store->deleteItems(removed);
        ASSERT_TRUE(store->isWritingRemoval());
        secrets->state = State::available;
        QTest::qWait(200); // rounds of the watch meet the removal
        EXPECT_TRUE(store->isWritingRemoval());
    }
    ASSERT_TRUE(waitUntil([&] { return !store->isWaitingForKey(); }));
    EXPECT_EQ(listedTexts(), expected);
    EXPECT_EQ(rows().size(), 2);
}

// Quitting while the removal is written, the key there and the file writable: the removal is
// finished first and the copy is written, not left behind.
TEST_F(LockedDuringRemovalTest, QuittingMeanwhileWritesTheCopyWaiting)
{
    launchLockedWithACopy(std::chrono::hours(1));
    OtherProgramLock lock(manager.databasePath());
    ASSERT_TRUE(lock.isHeld());
    store->deleteItems(removed);
    ASSERT_TRUE(store->isWritingRemoval());
    secrets->state = State::available;
    ASSERT_TRUE(service->obtainKey());
    lock.release(); // the worker goes on; the store hears of it only at the next turn of the loop
    store->writePendingNow();
    EXPECT_FALSE(store->isWritingRemoval());
    EXPECT_EQ(store->pendingItemCount(), 0);
    EXPECT_EQ(store->lockedItemCount(), 0);
    EXPECT_EQ(listedTexts(), expected);
    EXPECT_EQ(rows().size(), 2);
}

// The same during a load: it is finished first, so the copy merges with the whole history.
TEST_F(LockedDuringRemovalTest, QuittingDuringALoadWritesTheCopyWaiting)
{
    launchLockedWithACopy(std::chrono::hours(1));
    secrets->state = State::available;
    ASSERT_TRUE(service->obtainKey());
    store->loadFromDatabaseInBackground(50);
    ASSERT_TRUE(store->isLoading()); // until the loop hears of it, whatever the worker has done
    store->writePendingNow();
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->pendingItemCount(), 0);
    EXPECT_EQ(store->lockedItemCount(), 0);
    EXPECT_EQ(store->count(), 1026);
    EXPECT_EQ(rows().size(), 1026);
}
