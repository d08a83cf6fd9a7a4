/*
 * Runs DatabaseManager and DatabaseMigration on real SQLite files in temporary folders and
 * inspects the outcome through SQL, file modes and file bytes. The usual path is open(), which
 * settles the folder and file and connects, followed by migrate() on the connection it gives. The
 * order matters because migrate() throws without a connection. The fixture supplies a support
 * folder and a manager pointed at it, and a test prepares files there before opening. Small query
 * helpers read schema and single values back for comparison.
 */
#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

using namespace pastrelo;
using test::readFile;
using test::writeFile;

namespace {

// The defaulted comparison covers each field, which lets two lists of columns be compared in one
// expectation, order included.
struct Column {
    QString name, type;
    bool notNull;
    QString defaultValue;
    bool primaryKey;
    bool operator==(const Column&) const = default;
};

QList<Column> columnsOf(sqlite3* db)
{
    QList<Column> columns;
    Statement info(db, "PRAGMA table_info(clipboard_items);");
    while (info.step() == Statement::Step::row)
        columns.append({info.columnText(1), info.columnText(2), info.columnInt64(3) != 0, info.columnText(4),
                        info.columnInt64(5) != 0});
    return columns;
}

// index name -> its one column
QMap<QString, QString> indexesOf(sqlite3* db)
{
    QMap<QString, QString> indexes;
    // Indexes that SQLite makes by itself, such as the one behind a TEXT primary key, have no SQL
    // text in sqlite_master. The last condition leaves them out, so the map holds those created by
    // a statement.
    Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'clipboard_items' "
                       "AND sql IS NOT NULL;");
    while (list.step() == Statement::Step::row) {
        const QString name = list.columnText(0);
        const QByteArray sql = "PRAGMA index_info(" + name.toUtf8() + ");";
        Statement info(db, sql.constData());
        QStringList cols;
        while (info.step() == Statement::Step::row)
            cols << info.columnText(2);
        // An index over several columns would come out as "a,b" and so fail a comparison with a
        // single name.
        indexes.insert(name, cols.join(QLatin1Char(',')));
    }
    return indexes;
}

// Gives -1 when there is no row, a value that no test here expects, so a vanished row cannot pass
// for a 0.
qint64 scalar(sqlite3* db, const char* sql)
{
    Statement statement(db, sql);
    return statement.step() == Statement::Step::row ? statement.columnInt64(0) : -1;
}

QString textScalar(sqlite3* db, const char* sql)
{
    Statement statement(db, sql);
    // The marker keeps a missing row apart from an empty text in a failure message.
    return statement.step() == Statement::Step::row ? statement.columnText(0) : QStringLiteral("<no row>");
}

// A database at `path` in WAL mode whose last row lives only in its "-wal" file: the files are
// copied while the writer is still open, so no checkpoint has folded the log in.
void makeDatabaseWithPendingWal(const QString& path, const QString& scratch)
{
    // The database is built in a scratch folder and then copied, so the target folder receives
    // just the two files a test wants and no trace of the writer.
    const QString live = scratch + QStringLiteral("/live.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
    // Automatic checkpoints are off, otherwise SQLite could move the log's content into the main
    // file once the log grows large enough.
    ASSERT_TRUE(Statement::exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"));
    DatabaseMigration::migrate(db);
    ASSERT_TRUE(Statement::exec(db, "INSERT INTO clipboard_items (id, type, created_at, updated_at) "
                                    "VALUES ('00000000-0000-0000-0000-000000000001', 'text', 1, 1);"));
    ASSERT_TRUE(QFile::exists(live + QStringLiteral("-wal")));
    // Both copies have to come before sqlite3_close: closing the last connection checkpoints the
    // log and deletes it. The "-shm" file is not copied, as SQLite can rebuild it from the log.
    ASSERT_TRUE(QFile::copy(live, path));
    ASSERT_TRUE(QFile::copy(live + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    sqlite3_close(db);
}

// Members are initialised in the order written, so the two folder paths can build on the support
// path; moving that one down would break them. The manager gets a callback that reads the path
// through this object, and nothing is opened until a test asks for it, which leaves time to lay
// out files first.
class DatabaseManagerTest : public ::testing::Test {
protected:
    QString support = test::makeTempDir(QStringLiteral("appsupport"));
    QString folder = support + QStringLiteral("/Pastrelo");
    QString legacyFolder = support + QStringLiteral("/Jotwheel");
    DatabaseManager manager{[this] { return support; }};

    // An ASSERT leaves only the function it stands in. When there is no connection the migration
    // is skipped, but the calling test goes on with its own checks.
    void openAndMigrate()
    {
        manager.open();
        ASSERT_NE(manager.db(), nullptr);
        DatabaseMigration::migrate(manager.db());
    }
};

} // namespace

TEST_F(DatabaseManagerTest, FirstStartCreatesPrivateFolderFileAndSchema)
{
    openAndMigrate();
    EXPECT_EQ(manager.databasePath(), folder + QStringLiteral("/Pastrelo.sqlite"));
    EXPECT_EQ(test::modeOf(folder), 0700);
    EXPECT_EQ(test::modeOf(manager.databasePath()), 0600);

    // Compared in table order. The key column id is listed as nullable because SQLite does not
    // imply NOT NULL for a TEXT primary key, and the three flags carry their default as the text
    // "0".
    const QList<Column> expected{
        {QStringLiteral("id"), QStringLiteral("TEXT"), false, {}, true},
        {QStringLiteral("type"), QStringLiteral("TEXT"), true, {}, false},
        {QStringLiteral("text_content"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("image_path"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("file_path"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("created_at"), QStringLiteral("REAL"), true, {}, false},
        {QStringLiteral("updated_at"), QStringLiteral("REAL"), true, {}, false},
        {QStringLiteral("source_app_name"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("source_bundle_id"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("content_hash"), QStringLiteral("TEXT"), false, {}, false},
        {QStringLiteral("is_pinned"), QStringLiteral("INTEGER"), true, QStringLiteral("0"), false},
        {QStringLiteral("is_favorite"), QStringLiteral("INTEGER"), true, QStringLiteral("0"), false},
        {QStringLiteral("is_sensitive"), QStringLiteral("INTEGER"), true, QStringLiteral("0"), false},
        {QStringLiteral("file_size"), QStringLiteral("INTEGER"), false, {}, false},
        {QStringLiteral("preview_text"), QStringLiteral("TEXT"), false, {}, false},
    };
    EXPECT_EQ(columnsOf(manager.db()), expected);

    const QMap<QString, QString> indexes{
        {QStringLiteral("idx_created_at"), QStringLiteral("created_at")},
        {QStringLiteral("idx_content_hash"), QStringLiteral("content_hash")},
        {QStringLiteral("idx_type"), QStringLiteral("type")},
        {QStringLiteral("idx_source_bundle_id"), QStringLiteral("source_bundle_id")},
        {QStringLiteral("idx_is_pinned"), QStringLiteral("is_pinned")},
        {QStringLiteral("idx_is_favorite"), QStringLiteral("is_favorite")},
        {QStringLiteral("idx_is_sensitive"), QStringLiteral("is_sensitive")},
    };
    EXPECT_EQ(indexesOf(manager.db()), indexes);
    // The schema's version is kept in user_version, which is 0 in a fresh file; 2 shows that the
    // migration ran to its end.
    EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 2);

    EXPECT_EQ(textScalar(manager.db(), "PRAGMA journal_mode;"), QStringLiteral("wal"));
    // The busy timeout and the synchronous level belong to a connection and are not stored in the
    // file, so they have to be asked of the manager's own connection.
    EXPECT_EQ(scalar(manager.db(), "PRAGMA busy_timeout;"), DatabaseManager::mainBusyTimeoutMs);
    EXPECT_EQ(scalar(manager.db(), "PRAGMA synchronous;"), 1); // NORMAL

    // The engine's log and shared-memory files carry the history too.
    ASSERT_TRUE(Statement::exec(manager.db(), "INSERT INTO clipboard_items (id, type, created_at, updated_at) "
                                              "VALUES ('A', 'text', 1, 1);"));
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = manager.databasePath() + QLatin1String(suffix);
        ASSERT_TRUE(QFile::exists(companion)) << suffix;
        EXPECT_EQ(test::modeOf(companion), 0600) << suffix;
    }

    // A second open keeps the connection; a second migration changes nothing.
    sqlite3* first = manager.db();
    manager.open();
    EXPECT_EQ(manager.db(), first);
    DatabaseMigration::migrate(manager.db());
    // Still the one row inserted above: running the migration again neither recreated nor emptied
    // the table.
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 1);
}

TEST_F(DatabaseManagerTest, ExistingFolderWithWideModeIsRestricted)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // These flags add up to mode 0755, and those for the file below to 0604. Opening must narrow
    // both, not just set the mode on what it creates itself.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    // SQLite accepts a file of zero length as a new, empty database, so this one opens and gets
    // the schema.
    writeFile(folder + QStringLiteral("/Pastrelo.sqlite"), {});
    QFile::setPermissions(folder + QStringLiteral("/Pastrelo.sqlite"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    openAndMigrate();
    EXPECT_EQ(test::modeOf(folder), 0700);
    EXPECT_EQ(test::modeOf(manager.databasePath()), 0600);
}

TEST_F(DatabaseManagerTest, LegacyFolderAndFilesAreAdopted)
{
    ASSERT_TRUE(QDir().mkpath(legacyFolder));
    const QString scratch = test::makeTempDir(QStringLiteral("scratch"));
    makeDatabaseWithPendingWal(legacyFolder + QStringLiteral("/Jotwheel.sqlite"), scratch);
    // Confirms the starting point: a main file and a log, with no shared-memory file from the
    // writer.
    ASSERT_FALSE(QFile::exists(legacyFolder + QStringLiteral("/Jotwheel.sqlite-shm")));

    openAndMigrate();
    // The old folder must be gone and no old file name may remain in the new one, so adopting
    // means moving and renaming, not copying.
    EXPECT_FALSE(QFileInfo::exists(legacyFolder));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Jotwheel.sqlite")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Jotwheel.sqlite-wal")));
    EXPECT_EQ(test::modeOf(folder), 0700);
    // The row that only the log held is there: the "-wal" file came along under the new name.
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 1);
    EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 2);
}

TEST_F(DatabaseManagerTest, LegacyFolderStaysWhenCurrentFolderExists)
{
    ASSERT_TRUE(QDir().mkpath(legacyFolder));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(legacyFolder + QStringLiteral("/Jotwheel.sqlite"), "legacy");
    openAndMigrate();
    // With both folders present the old one is neither merged nor removed; its file keeps its
    // bytes even though they are no database.
    EXPECT_EQ(readFile(legacyFolder + QStringLiteral("/Jotwheel.sqlite")), QByteArray("legacy"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Jotwheel.sqlite")));
}

TEST_F(DatabaseManagerTest, CurrentFileWinsOverLegacyFile)
{
    {
        // The inner block ends this manager's life before the old files are put beside its
        // database and the fixture's manager opens the same path.
        DatabaseManager first([&] { return support; });
        first.open();
        DatabaseMigration::migrate(first.db()); // an empty current database
    }
    makeDatabaseWithPendingWal(folder + QStringLiteral("/Jotwheel.sqlite"), test::makeTempDir());
    const QByteArray legacyBytes = readFile(folder + QStringLiteral("/Jotwheel.sqlite"));

    openAndMigrate();
    // The planted old database holds one row and the current one none, so 0 tells which of them
    // was opened. The checks after it show that the loser was not touched, its log included.
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 0);
    EXPECT_EQ(readFile(folder + QStringLiteral("/Jotwheel.sqlite")), legacyBytes);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Jotwheel.sqlite-wal")));
}

TEST_F(DatabaseManagerTest, VersionOneDatabaseGainsSensitiveFlag)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + QStringLiteral("/Pastrelo.sqlite")).constData(), &raw),
                  SQLITE_OK);
        // The table as it stood at version 1: no is_sensitive column and a single index. The row
        // is pinned so that a value other than the default can be followed through the upgrade.
        ASSERT_TRUE(Statement::exec(raw,
            "CREATE TABLE clipboard_items (id TEXT PRIMARY KEY, type TEXT NOT NULL, text_content TEXT,"
            " image_path TEXT, file_path TEXT, created_at REAL NOT NULL, updated_at REAL NOT NULL,"
            " source_app_name TEXT, source_bundle_id TEXT, content_hash TEXT,"
            " is_pinned INTEGER NOT NULL DEFAULT 0, is_favorite INTEGER NOT NULL DEFAULT 0,"
            " file_size INTEGER, preview_text TEXT);"
            "CREATE INDEX idx_created_at ON clipboard_items(created_at);"
            "INSERT INTO clipboard_items (id, type, created_at, updated_at, is_pinned) VALUES ('A', 'text', 1, 2, 1);"
            "PRAGMA user_version = 1;"));
        sqlite3_close(raw);
    }
    openAndMigrate();
    EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 2);
    // A 0 proves two things, as a lost row would give -1: the row survived, and the added column
    // was filled with its default.
    EXPECT_EQ(scalar(manager.db(), "SELECT is_sensitive FROM clipboard_items WHERE id = 'A';"), 0);
    EXPECT_EQ(scalar(manager.db(), "SELECT is_pinned FROM clipboard_items WHERE id = 'A';"), 1);
    EXPECT_EQ(indexesOf(manager.db()).value(QStringLiteral("idx_is_sensitive")), QStringLiteral("is_sensitive"));
}

TEST_F(DatabaseManagerTest, NewerVersionIsLeftAlone)
{
    // Opened without openAndMigrate(), which would create the schema at version 2 before the
    // higher number could be set.
    manager.open();
    ASSERT_TRUE(Statement::exec(manager.db(), "PRAGMA user_version = 3;"));
    DatabaseMigration::migrate(manager.db());
    EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 3);
    // The file was fresh, so a missing table shows that migrate() did nothing at all, rather than
    // creating its tables and keeping the number.
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'clipboard_items';"), 0);
}

// Told before the engine opens it, which would take a "-wal" beside it for its own and delete it.
TEST_F(DatabaseManagerTest, AFileThatIsNoDatabaseFailsToOpenAndIsLeftAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // A database starts with SQLite's fixed header text; 4096 bytes of x are long enough to be
    // read as a header but do not match it.
    writeFile(folder + QStringLiteral("/Pastrelo.sqlite"), QByteArray(4096, 'x'));
    writeFile(folder + QStringLiteral("/Pastrelo.sqlite-wal"), QByteArray(100, 'w'));
    // Written as try and catch instead of EXPECT_THROW because the message and the engine code are
    // examined. ADD_FAILURE covers the case where nothing is thrown.
    try {
        manager.open();
        ADD_FAILURE() << "open() succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Database connection failed: file is not a database"));
        EXPECT_EQ(error.engineCode(), SQLITE_NOTADB);
    }
    // Closing after a failed open has to work as well, and it comes before the files are read so
    // that any change it made to them would be seen.
    manager.close();
    EXPECT_EQ(readFile(folder + QStringLiteral("/Pastrelo.sqlite")), QByteArray(4096, 'x'));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Pastrelo.sqlite-wal")), QByteArray(100, 'w'));
}

TEST_F(DatabaseManagerTest, OpenFailures)
{
    // An empty path from the callback stands for a support folder that cannot be found.
    DatabaseManager noFolder([] { return QString(); });
    try {
        noFolder.open();
        ADD_FAILURE() << "open() succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("Database connection failed: Application Support directory not accessible"));
    }
    EXPECT_EQ(noFolder.db(), nullptr);

    // The program's folder cannot be made: a file is in its place.
    writeFile(folder, "not a folder");
    // Trouble with the folder arrives as the standard library's exception and not as a
    // DatabaseError, so a caller that handles only the latter would miss it. In either case db()
    // stays null.
    EXPECT_THROW(manager.open(), std::filesystem::filesystem_error);
    EXPECT_EQ(manager.db(), nullptr);

    // The engine cannot open a folder as its file.
    const QString other = test::makeTempDir(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/Pastrelo/Pastrelo.sqlite")));
    DatabaseManager blocked([&] { return other; });
    try {
        blocked.open();
        ADD_FAILURE() << "open() succeeded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::connectionFailed);
        // Only the prefix is compared, since the rest of the message depends on the cause
        // reported.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Database connection failed: "))) << error.what();
    }
}

TEST(DatabaseMigration, NoConnection)
{
    try {
        DatabaseMigration::migrate(nullptr);
        ADD_FAILURE() << "migrate() succeeded";
    } catch (const DatabaseError& error) {
        // Here the text is read through what(), which must carry the same wording as
        // description(), encoded as UTF-8.
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Database connection failed: No database connection"));
    }
}

TEST(DatabaseError, Descriptions)
{
    // Each factory puts its own prefix before the detail, so callers pass the bare cause; adding
    // the prefix themselves would show it twice.
    EXPECT_EQ(DatabaseError::connectionFailed(QStringLiteral("x")).description(), QStringLiteral("Database connection failed: x"));
    EXPECT_EQ(DatabaseError::queryFailed(QStringLiteral("x")).description(), QStringLiteral("Query failed: x"));
    EXPECT_EQ(DatabaseError::migrationFailed(QStringLiteral("x")).description(), QStringLiteral("Migration failed: x"));
}
