/*
 * Tests the clipboard repository on a real SQLite database in a temporary folder: what a round
 * trip keeps, how stored text is read back, and how failures are reported. The fixture opens and
 * migrates the database before each test, but its repository starts with a null handle, so a test
 * calls useOwnConnection before its first repository call. Rows are written through the repository
 * or by plain SQL, and then checked through fetchAll or directly in the table. The two tests at
 * the end use the shared manager instead of the fixture's own.
 */
#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Platform/SystemLog.h"
#include "Repositories/ClipboardRepository.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace pastrelo;

namespace {

QDateTime at(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()); }

// An updatedMs of 0 means "same as createdMs". Each item gets a fresh id but the same content
// hash, so tests that insert several of them also rely on equal hashes not merging rows.
ClipboardItem makeItem(std::optional<QString> text, qint64 createdMs = 1'700'000'000'123, qint64 updatedMs = 0)
{
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at(createdMs), at(updatedMs ? updatedMs : createdMs),
                         std::move(text), std::nullopt, std::nullopt, QStringLiteral("Editor"),
                         QStringLiteral("org.example.editor"), false, false, false, QStringLiteral("hash"));
}

// Runs `operation` and returns the description of the error it throws ("" when none).
QString errorOf(const std::function<void()>& operation)
{
    // Only exceptions derived from std::exception become text; others escape and fail the test.
    try {
        operation();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the handle exists only after open, and migrate creates the table the
        // tests use.
        manager.open();
        DatabaseMigration::migrate(manager.db());
    }

    sqlite3* db() { return manager.db(); }

    // A failed ASSERT leaves only this function, not the calling test, which goes on with the
    // failure recorded.
    void exec(const char* sql) { ASSERT_TRUE(Statement::exec(db(), sql)) << sql << ' ' << qPrintable(Statement::errorText(db())); }

    // Reads the column without the repository, so the caller sees the sealed form and not the
    // decrypted text. The two markers keep a missing row and a NULL column apart from real
    // content.
    QString storedText(const ClipboardItem& item)
    {
        Statement s(db(), "SELECT text_content FROM clipboard_items WHERE id = ?;");
        s.bindText(1, item.idString());
        if (s.step() != Statement::Step::row)
            return QStringLiteral("<no row>");
        return s.isNull(0) ? QStringLiteral("<null>") : s.columnText(0);
    }

    qint64 rowCount()
    {
        Statement s(db(), "SELECT count(*) FROM clipboard_items;");
        // -1 marks a failed query, so it cannot pass for an empty table.
        return s.step() == Statement::Step::row ? s.columnInt64(0) : -1;
    }

    QString folder = test::makeTempDir(QStringLiteral("repo"));
    // folder is declared before manager, so it is already set whenever the manager calls this
    // lambda.
    DatabaseManager manager{[this] { return folder; }};
    // The manager is not open yet when members are initialised, so there is no handle to pass;
    // useOwnConnection supplies it later.
    ClipboardRepository repository{nullptr};

    void useOwnConnection() { repository = ClipboardRepository(manager.db()); }
};

} // namespace

TEST_F(RepositoryTest, RoundTripKeepsEveryFieldAndEncryptsTheText)
{
    useOwnConnection();
    // Every optional field is filled, all flags are true and both times have a millisecond part
    // (.123 and .456), so a dropped column or rounded time breaks the comparison below.
    ClipboardItem item(QUuid::createUuid(), ClipboardType::image, at(1'700'000'000'123), at(1'700'000'100'456),
                       QStringLiteral("secret 🔑 text"), QStringLiteral("/m/a.png"), QStringLiteral("/f/b"),
                       QStringLiteral("Viewer"), QStringLiteral("org.example.viewer"), true, true, true,
                       QStringLiteral("abc123"));
    repository.insert(item);

    const QString stored = storedText(item);
    // The two checks belong together: the plain text must be absent from the table, and decrypting
    // what is there must give it back.
    EXPECT_FALSE(stored.contains(QLatin1String("secret")));
    EXPECT_EQ(EncryptionService::shared().decrypt(stored), item.text);

    const QList<ClipboardItem> items = repository.fetchAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first(), item);
    EXPECT_EQ(items.first().idString(), item.idString());
}

TEST_F(RepositoryTest, UpsertKeepsFirstWriteExceptUpdateTimeAndFlags)
{
    useOwnConnection();
    const ClipboardItem first = makeItem(QStringLiteral("first"), 1'000'000, 1'000'000);
    repository.insert(first);

    // Same id as the first item but different in every other field, so whichever values survive
    // can be traced to one of the two writes.
    ClipboardItem second(first.id, ClipboardType::url, at(5'000'000), at(9'000'500), QStringLiteral("second"),
                         QStringLiteral("/other.png"), QStringLiteral("/other"), QStringLiteral("Other"),
                         QStringLiteral("org.other"), true, true, true, QStringLiteral("otherhash"));
    repository.insert(second);

    const QList<ClipboardItem> items = repository.fetchAll();
    ASSERT_EQ(items.size(), 1);
    // The second write may change only the update time, here to 9'000'500, and the three flags.
    // Type, text, creation time, paths, source and hash keep their first values.
    ClipboardItem expected = first;
    expected.updatedAt = second.updatedAt;
    expected.isPinned = expected.isFavorite = expected.isSensitive = true;
    EXPECT_EQ(items.first(), expected);
}

TEST_F(RepositoryTest, ItemWithoutTextStoresNull)
{
    useOwnConnection();
    const ClipboardItem item = makeItem(std::nullopt);
    repository.insert(item);
    // An absent text becomes NULL and not a sealed empty string, so "no text" and "empty text"
    // stay distinct when read back.
    EXPECT_EQ(storedText(item), QStringLiteral("<null>"));
    const QList<ClipboardItem> items = repository.fetchAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().text, std::nullopt);
}

TEST_F(RepositoryTest, FetchAllOrdersByUpdateTime)
{
    useOwnConnection();
    EXPECT_TRUE(repository.fetchAll().isEmpty());
    // The two times disagree on purpose: by creation time, newest first, 5'000 would come before
    // 1'000, but by update time 9'000 comes before 5'000.
    const ClipboardItem older = makeItem(QStringLiteral("created first, updated last"), 1'000, 9'000);
    const ClipboardItem newer = makeItem(QStringLiteral("created last"), 5'000, 5'000);
    repository.insert(older);
    repository.insert(newer);
    const QList<ClipboardItem> items = repository.fetchAll();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, older.id);
    EXPECT_EQ(items[1].id, newer.id);
}

TEST_F(RepositoryTest, FetchAllSkipAndMappingRules)
{
    useOwnConnection();
    // Rows written by hand, as an older program or a damaged file might have left them.
    exec("INSERT INTO clipboard_items (id, type, text_content, created_at, updated_at, is_pinned, is_favorite) VALUES"
         " ('AAAAAAAA-0000-0000-0000-000000000001', 'text', 'plain words, not Base64', 1, 10, 1, 0),"
         " ('bbbbbbbb-0000-0000-0000-000000000002', 'video', NULL, 1, 9, 2, 1),"
         " ('not-a-uuid', 'text', NULL, 1, 8, 0, 0),"
         " ('{CCCCCCCC-0000-0000-0000-000000000003}', 'text', NULL, 1, 7, 0, 0),"
         " (NULL, 'text', NULL, 1, 6, 0, 0),"
         " ('DDDDDDDD-0000-0000-0000-000000000004', 'richText', 'QUJD', 1, 5, 0, 0);");
    const QList<ClipboardItem> items = repository.fetchAll();
    // Three of the six rows are dropped for their id: one is not a UUID, one is a UUID in braces
    // and one is NULL. The update times 10, 9 and 5 fix the order of those that remain.
    ASSERT_EQ(items.size(), 3);

    EXPECT_EQ(items[0].idString(), QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"));
    EXPECT_EQ(items[0].text, QStringLiteral("plain words, not Base64"));
    EXPECT_TRUE(items[0].isPinned);

    EXPECT_EQ(items[1].idString(), QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002")); // lower case accepted
    // A type the program does not know is kept as unknown; the row is not dropped.
    EXPECT_EQ(items[1].type, ClipboardType::unknown);
    EXPECT_FALSE(items[1].isPinned); // only exactly 1 is true
    EXPECT_TRUE(items[1].isFavorite);
    EXPECT_EQ(items[1].text, std::nullopt);

    // Valid Base64 that does not decrypt is shown as stored.
    EXPECT_EQ(items[2].type, ClipboardType::richText);
    EXPECT_EQ(items[2].text, QStringLiteral("QUJD"));
}

// Stored forms of every padding length read back; forms that are not strict Base64 are shown
// as stored without a decryption attempt. A damaged sealed form is never shown: it is left out
// after one "Decryption error: " line, and its row stays as it is.
TEST_F(RepositoryTest, StoredFormsAreReadStrictly)
{
    useOwnConnection();
    // Creation times run from 1000 to 1005 in list order, so fetchAll returns these items
    // reversed.
    QList<ClipboardItem> items;
    for (const QString& text : {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"),
                                QStringLiteral("emoji 😀 and ü"), QString(1000, QLatin1Char('x'))})
        items.append(makeItem(text, 1000 + items.size()));
    repository.insertAll(items);

    const QString valid = storedText(items[4]);
    // Each variant breaks strict Base64 in one way: a line break, padding in the middle, or a
    // length that is no longer a multiple of four.
    QString withLineBreak = valid;
    withLineBreak.insert(8, QLatin1Char('\n'));
    QString withInnerPadding = valid;
    withInnerPadding[4] = QLatin1Char('=');
    QString tampered = valid;
    // One letter is swapped for another valid one, so the form is still strict Base64 and fails
    // only when it is decrypted.
    tampered[20] = tampered[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const QString unpadded = valid.endsWith(QLatin1Char('=')) ? QString(valid).remove(QLatin1Char('=')) : valid.left(valid.size() - 1);

    QStringList shownAsStored{withLineBreak, withInnerPadding, unpadded};
    // A placeholder until the loop reaches the tampered form and stores the row that carries it.
    ClipboardItem tamperedRow = makeItem(std::nullopt, 1);
    for (const QString& stored : shownAsStored + QStringList{tampered}) {
        const ClipboardItem row = makeItem(std::nullopt, 1);
        if (stored == tampered)
            tamperedRow = row;
        // The row goes in without text and is then changed by SQL, because insert would encrypt
        // the string and the malformed form would never reach the table.
        repository.insert(row);
        Statement update(db(), "UPDATE clipboard_items SET text_content = ? WHERE id = ?;");
        update.bindText(1, stored);
        update.bindText(2, row.idString());
        ASSERT_EQ(update.step(), Statement::Step::done);
    }

    // Capturing starts after the writes, so the single line expected below can only come from
    // fetchAll.
    ScopedLogCapture capture;
    ClipboardRepository::FetchReport report;
    const QList<ClipboardItem> fetched = repository.fetchAll(&report);
    // Six intact items and three shown as stored make nine; the tampered row is the one left out.
    ASSERT_EQ(fetched.size(), items.size() + shownAsStored.size());
    // Newest first means fetched[5] is items[0] and fetched[0] is items[5].
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(fetched[items.size() - 1 - i].text, items[i].text) << i;
    QStringList shown;
    for (qsizetype i = items.size(); i < fetched.size(); ++i)
        shown << fetched[i].text.value_or(QString());
    // These rows share update time 1, so their order among themselves is not fixed and they are
    // compared as sets.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(shownAsStored.begin(), shownAsStored.end()));
    for (const ClipboardItem& item : fetched)
        EXPECT_NE(item.id, tamperedRow.id);
    // The damaged row counts as unreadable and not as locked, because the key was available and
    // decryption itself failed.
    EXPECT_EQ(report.unreadable, 1);
    EXPECT_TRUE(report.locked.isEmpty());
    EXPECT_EQ(capture.logged().size(), 1);
    EXPECT_TRUE(capture.logged().value(0).startsWith(QStringLiteral("Decryption error: ")));
    EXPECT_EQ(storedText(tamperedRow), tampered);
}

// A long history is read in batches made into items on other threads: the same items, in the
// same order, by the same rules as row by row (which reading chosen ids still does), and without
// the key the same rows held back.
TEST_F(RepositoryTest, ALongHistoryReadInBatchesReadsAsRowByRow)
{
    useOwnConnection();
    QList<ClipboardItem> items;
    // Update times come in groups of three: n = 3, 4 and 5 all get 5'003. The fields vary with
    // different periods (11, 2, 5, 13, 17), so null and filled values meet in many combinations
    // within a batch.
    for (int n = 0; n < 9'500; ++n) {
        // Some update times repeat: the order read decides between them.
        ClipboardItem item = makeItem(n % 11 ? std::optional<QString>(QStringLiteral("note %1 ü").arg(n)) : std::nullopt,
                                      1'000 + n, 5'000 + n - n % 3);
        item.sourceAppName = n % 2 ? QStringLiteral("Editor") : QStringLiteral("Browser");
        item.imagePath = n % 5 ? std::nullopt : std::optional<QString>(QStringLiteral("/images/%1.png").arg(n));
        item.contentHash = n % 13 ? item.contentHash : std::nullopt;
        item.isPinned = n % 17 == 0;
        items.append(item);
    }
    repository.insertAll(items);
    // Choosing by rowid spreads these rows over the whole table, so clear texts turn up throughout
    // the batches. Rows that had no text get one too.
    exec("UPDATE clipboard_items SET text_content = 'kept in the clear' WHERE rowid % 7 = 0;");
    // One character changed in the sealed form: still Base64, but it does not open.
    exec("UPDATE clipboard_items SET text_content = substr(text_content, 1, 20)"
         " || CASE substr(text_content, 21, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(text_content, 22)"
         " WHERE rowid % 97 = 0 AND rowid % 7 != 0 AND text_content IS NOT NULL;");
    // This row has the latest update time and so heads the read order, where skipping it must not
    // disturb what follows. Its id is not in ids, so the equal unreadable counts below also show
    // that a bad id is not counted.
    exec("INSERT INTO clipboard_items (id, type, created_at, updated_at) VALUES ('not-a-uuid', 'text', 1, 99999);");

    ClipboardRepository::FetchReport batched;
    const QList<ClipboardItem> all = repository.fetchAll(&batched);
    QSet<QUuid> ids;
    for (const ClipboardItem& item : items)
        ids.insert(item.id);
    ClipboardRepository::FetchReport rowByRow;
    // fetchItems receives an unordered set, so equality here covers the order as well as the
    // content.
    EXPECT_EQ(all, repository.fetchItems(ids, &rowByRow));
    EXPECT_GT(batched.unreadable, 0);
    EXPECT_EQ(batched.unreadable, rowByRow.unreadable);
    // At most 97 of the 9'500 rowids are multiples of 97, so well over 9'000 items must remain.
    EXPECT_GT(all.size(), 9'000);

    // After the reset no key is cached, and cachedOnly keeps fetchAll from looking one up.
    EncryptionService::shared().resetForTesting();
    ClipboardRepository::FetchReport locked;
    const QList<ClipboardItem> withoutKey = repository.fetchAll(&locked, ClipboardRepository::KeyLookup::cachedOnly);
    for (const ClipboardItem& item : withoutKey)
        EXPECT_TRUE(!item.text || item.text == QStringLiteral("kept in the clear"));
    // Without the key a damaged form cannot be told from an intact one, so both are reported as
    // locked. The shown and locked rows together therefore equal the readable and unreadable ones
    // of the first read.
    EXPECT_EQ(withoutKey.size() + locked.locked.size(), all.size() + batched.unreadable);
}

TEST_F(RepositoryTest, RowWithoutTypeIsLeftOut)
{
    // The schema forbids a NULL type; a table without that constraint shows the rule.
    exec("DROP TABLE clipboard_items;");
    // The columns match those the repository reads, but without constraints, so a NULL type can be
    // stored.
    exec("CREATE TABLE clipboard_items (id TEXT, type TEXT, text_content TEXT, image_path TEXT, file_path TEXT,"
         " created_at REAL, updated_at REAL, source_app_name TEXT, source_bundle_id TEXT, content_hash TEXT,"
         " is_pinned INTEGER, is_favorite INTEGER, is_sensitive INTEGER);");
    exec("INSERT INTO clipboard_items (id, type, created_at, updated_at) VALUES"
         " ('AAAAAAAA-0000-0000-0000-000000000001', NULL, 1, 2),"
         " ('AAAAAAAA-0000-0000-0000-000000000002', 'url', 1, 1);");
    useOwnConnection();
    const QList<ClipboardItem> items = repository.fetchAll();
    // A NULL type drops the row, unlike an unrecognised type name, which is kept as unknown.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].type, ClipboardType::url);
}

TEST_F(RepositoryTest, FailedStepInFetchAllIsAnErrorNotAShortList)
{
    useOwnConnection();
    QList<ClipboardItem> batch;
    for (int i = 0; i < 200; ++i)
        batch.append(makeItem(QStringLiteral("item %1").arg(i), 1000 + i));
    repository.insertAll(batch);
    ASSERT_EQ(repository.fetchAll().size(), 200);

    // Interrupt the engine part-way through reading.
    int ticks = 0;
    // SQLite calls this about every 100 virtual machine instructions, and a nonzero result
    // interrupts the statement. The 21st call does so, after roughly 2'100 instructions and well
    // before 200 rows are read.
    sqlite3_progress_handler(db(), 100, [](void* counter) { return ++*static_cast<int*>(counter) > 20 ? 1 : 0; },
                             &ticks);
    // The rows read so far must not be returned, since a caller could take the short list for the
    // whole history.
    EXPECT_EQ(errorOf([&] { repository.fetchAll(); }), QStringLiteral("Query failed: Execute fetchAll failed"));
    EXPECT_GT(ticks, 2); // it did read rows before failing
    // ticks is already past the limit, so with the handler left in place later statements would be
    // interrupted too. It also points to a local variable.
    sqlite3_progress_handler(db(), 0, nullptr, nullptr);
    EXPECT_EQ(repository.fetchAll().size(), 200);
}

TEST_F(RepositoryTest, DeleteAndFlagUpdates)
{
    useOwnConnection();
    const ClipboardItem a = makeItem(QStringLiteral("a"), 1000);
    const ClipboardItem b = makeItem(QStringLiteral("b"), 2000);
    repository.insert(a);
    repository.insert(b);

    repository.updatePinned(a.id, true);
    repository.updateFavorite(b.id, true);
    QList<ClipboardItem> items = repository.fetchAll();
    ASSERT_EQ(items.size(), 2);
    // b has the later update time, so it is items[0] and a is items[1]. The crossed checks show
    // that each update touches one flag of one row, and the order shows that flag changes do not
    // move an item.
    EXPECT_TRUE(items[1].isPinned);
    EXPECT_FALSE(items[1].isFavorite);
    EXPECT_TRUE(items[0].isFavorite);
    EXPECT_FALSE(items[0].isPinned);
    repository.updatePinned(a.id, false);
    EXPECT_FALSE(repository.fetchAll()[1].isPinned);

    // Unknown ids are no error and change nothing.
    const QUuid unknown = QUuid::createUuid();
    EXPECT_NO_THROW(repository.deleteItem(unknown));
    EXPECT_NO_THROW(repository.updatePinned(unknown, true));
    EXPECT_NO_THROW(repository.updateFavorite(unknown, true));
    EXPECT_EQ(rowCount(), 2);

    repository.deleteItem(a.id);
    items = repository.fetchAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, b.id);
}

TEST_F(RepositoryTest, BulkWritesAreAllOrNothing)
{
    useOwnConnection();
    QList<ClipboardItem> batch{makeItem(QStringLiteral("a"), 1), makeItem(QStringLiteral("b"), 2),
                               makeItem(QStringLiteral("c"), 3)};
    // A trigger that refuses the last row of each batch.
    const QByteArray trigger = "CREATE TRIGGER refuse BEFORE INSERT ON clipboard_items WHEN NEW.id = '"
        + batch[2].idString().toLatin1() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    exec(trigger.constData());
    // The first two rows are accepted before the third is refused, so a count of 0 proves that
    // they were rolled back.
    EXPECT_EQ(errorOf([&] { repository.insertAll(batch); }), QStringLiteral("Query failed: Execute insert failed"));
    EXPECT_EQ(rowCount(), 0);
    exec("DROP TRIGGER refuse;");
    // The same batch now succeeds on the same connection, so the failed attempt left no open
    // transaction behind.
    repository.insertAll(batch);
    EXPECT_EQ(rowCount(), 3);

    const QByteArray deleteTrigger = "CREATE TRIGGER keep BEFORE DELETE ON clipboard_items WHEN OLD.id = '"
        + batch[1].idString().toLatin1() + "' BEGIN SELECT RAISE(ABORT, 'kept'); END;";
    exec(deleteTrigger.constData());
    // batch[0] may be deleted freely and batch[1] is refused; all three rows must still be there
    // afterwards.
    EXPECT_EQ(errorOf([&] { repository.deleteItems({batch[0].id, batch[1].id}); }),
              QStringLiteral("Query failed: Execute delete failed"));
    EXPECT_EQ(rowCount(), 3);
    // The trigger is still active but concerns only batch[1], so the other two go and one row
    // remains.
    repository.deleteItems({batch[0].id, batch[2].id});
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(repository.fetchAll()[0].id, batch[1].id);
}

TEST_F(RepositoryTest, PrepareAndExecuteFailuresNameTheOperation)
{
    useOwnConnection();
    const ClipboardItem item = makeItem(QStringLiteral("x"));
    repository.insert(item);

    // An empty whenReadOnly means that the operation must succeed in read-only mode, as fetchAll
    // does.
    struct Case {
        const char* name;
        std::function<void()> operation;
        QString whenReadOnly;
        QString whenNoTable;
    };
    const QList<Case> cases{
        {"insert", [&] { repository.insert(makeItem(QStringLiteral("y"))); },
         QStringLiteral("Execute insert failed"), QStringLiteral("Prepare insert failed")},
        {"delete", [&] { repository.deleteItem(item.id); }, QStringLiteral("Execute delete failed"),
         QStringLiteral("Prepare delete failed")},
        {"pin", [&] { repository.updatePinned(item.id, true); }, QStringLiteral("Execute update is_pinned failed"),
         QStringLiteral("Prepare update is_pinned failed")},
        {"favorite", [&] { repository.updateFavorite(item.id, true); },
         QStringLiteral("Execute update is_favorite failed"), QStringLiteral("Prepare update is_favorite failed")},
        {"fetchAll", [&] { repository.fetchAll(); }, QString(), QStringLiteral("Prepare fetchAll failed")},
    };

    // In this mode writes still prepare but fail when stepped, which brings out the "Execute"
    // messages without touching the table.
    exec("PRAGMA query_only = 1;");
    for (const Case& c : cases) {
        const QString expected = c.whenReadOnly.isEmpty() ? QString() : QStringLiteral("Query failed: ") + c.whenReadOnly;
        EXPECT_EQ(errorOf(c.operation), expected) << c.name;
    }
    // Must be switched off before the table is dropped, because the drop is itself a write.
    exec("PRAGMA query_only = 0;");
    EXPECT_EQ(rowCount(), 1);

    // With the table gone, each statement fails while it is being prepared, including the read.
    exec("DROP TABLE clipboard_items;");
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.operation), QStringLiteral("Query failed: ") + c.whenNoTable) << c.name;
}

TEST(RepositoryWithoutConnection, EveryOperationFailsWithNoDb)
{
    // The shared manager must have no connection here, so a test that opens it has to reset it
    // before it ends.
    ASSERT_EQ(DatabaseManager::shared().db(), nullptr);
    ClipboardRepository repository;
    const QString expected = QStringLiteral("Database connection failed: No DB");
    const ClipboardItem item = makeItem(QStringLiteral("x"));
    EXPECT_EQ(errorOf([&] { repository.insert(item); }), expected);
    EXPECT_EQ(errorOf([&] { repository.insertAll({item}); }), expected);
    EXPECT_EQ(errorOf([&] { repository.fetchAll(); }), expected);
    EXPECT_EQ(errorOf([&] { repository.deleteItem(item.id); }), expected);
    EXPECT_EQ(errorOf([&] { repository.deleteItems({item.id}); }), expected);
    EXPECT_EQ(errorOf([&] { repository.updatePinned(item.id, true); }), expected);
    EXPECT_EQ(errorOf([&] { repository.updateFavorite(item.id, true); }), expected);
}

TEST(RepositoryOnSharedConnection, FollowsTheSharedManager)
{
    const QString folder = test::makeTempDir(QStringLiteral("shared"));
    // folder is captured by value because the shared manager outlives this test.
    DatabaseManager::shared().resetForTesting([folder] { return folder; });
    DatabaseManager::shared().open();
    DatabaseMigration::migrate(DatabaseManager::shared().db());
    ClipboardRepository repository;
    repository.insert(makeItem(QStringLiteral("x")));
    EXPECT_EQ(repository.fetchAll().size(), 1);
    // Resetting without opening again leaves the shared manager without a connection, which is
    // also the state that RepositoryWithoutConnection needs.
    DatabaseManager::shared().resetForTesting([] { return QString(); });
    // The same repository object worked a moment ago, so it must ask the shared manager at each
    // call and not keep the handle from its construction.
    EXPECT_THROW(repository.fetchAll(), DatabaseError);
}
