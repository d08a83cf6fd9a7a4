// Bringing the history database up when its file is not a database, or cannot be opened: real
// files in a temporary folder.
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseStartup.h"
#include "Core/Database/Statement.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <unistd.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(31);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

qint64 scalar(sqlite3* db, const char* sql)
{
    Statement statement(db, sql);
    return statement.step() == Statement::Step::row ? statement.columnInt64(0) : -1;
}

class DatabaseStartupTest : public ::testing::Test {
protected:
    QString support = makeTempDir(QStringLiteral("startup"));
    QString folder = support + QStringLiteral("/Pastrelo");
    QString path = folder + QStringLiteral("/Pastrelo.sqlite");
    QDateTime now = QDateTime(QDate(2025, 6, 14), QTime(9, 30, 12), QTimeZone::utc());

    QStringList entries() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(DatabaseStartupTest, AFileThatIsNoDatabaseIsMovedAsideWholeAndAFreshHistorySurvivesARestart)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray damaged = randomBytes(64 * 1024);
    const QByteArray wal = randomBytes(3000);
    writeFile(path, damaged);
    writeFile(path + QStringLiteral("-wal"), wal);
    writeFile(path + QStringLiteral("-shm"), QByteArray(32768, '\0'));
    const QString aside = path + QStringLiteral(".corrupt-20250614T093012Z");

    ScopedNoticeCapture notices;
    ScopedLogCapture log;
    {
        DatabaseManager manager([this] { return support; });
        DatabaseStartup startup(manager);
        startup.setClock([this] { return now; });
        ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
        EXPECT_FALSE(startup.isRetrying());
        EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 2);
        ASSERT_TRUE(Statement::exec(manager.db(), "INSERT INTO clipboard_items (id, type, created_at, updated_at) "
                                                  "VALUES ('00000000-0000-0000-0000-000000000031', 'text', 1, 1);"));
    }
    // The user's bytes, all three files, as they were; private; never deleted.
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(readFile(aside + QStringLiteral("-wal")), wal);
    EXPECT_EQ(readFile(aside + QStringLiteral("-shm")), QByteArray(32768, '\0'));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        EXPECT_EQ(modeOf(aside + suffix), 0600) << suffix.toStdString();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().first().message.contains(aside)) << notices.notices().first().message.toStdString();
    EXPECT_EQ(log.logged().filter(QStringLiteral("[Database] CRITICAL ERROR: Failed to initialize database: ")).size(), 1);
    EXPECT_EQ(log.logged().filter(aside).size(), 1) << log.logged().join(QLatin1Char('\n')).toStdString();

    // The next start opens the new history as it is.
    {
        DatabaseManager manager([this] { return support; });
        DatabaseStartup startup(manager);
        ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
        EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 1);
    }
    EXPECT_EQ(notices.count(), 1);

    // Damaged again within the same second: a name of its own, the first copy untouched.
    writeFile(path, randomBytes(4096));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        DatabaseManager manager([this] { return support; });
        DatabaseStartup startup(manager);
        startup.setClock([this] { return now; });
        ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
        EXPECT_EQ(startup.movedAside(), QStringList{aside + QStringLiteral("-2")});
    }
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(notices.count(), 2);
}

// A true header over a damaged schema: the migration at the current version reads only the
// header, so the start looks at the schema too.
TEST_F(DatabaseStartupTest, ADamagedSchemaIsFoundAtOpenAndMovedAside)
{
    {
        DatabaseManager manager([this] { return support; });
        DatabaseStartup(manager).open();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100); // the rest of page 1: the schema table
    file.write(QByteArray(3996, '\xff'));
    file.close();
    const QByteArray damaged = readFile(path);

    ScopedNoticeCapture notices;
    DatabaseManager manager([this] { return support; });
    DatabaseStartup startup(manager);
    ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
    ASSERT_EQ(startup.movedAside().size(), 1);
    EXPECT_EQ(readFile(startup.movedAside().first()), damaged);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 0);
}

// Left as it is and tried again until it opens: a folder where the file should be (the engine
// cannot open it), and a file another program keeps locked.
TEST_F(DatabaseStartupTest, AFileThatCannotBeOpenedIsLeftAloneAndTriedAgainUntilItOpens)
{
    struct Case {
        const char* name;
        bool byPanel;  // the retry comes with an opening of the panel, not with the timer
        bool locked;   // otherwise a folder is in the file's place
        QString cause;
    };
    const QList<Case> cases{
        {"folder, timer", false, false, QStringLiteral("the history file cannot be opened")},
        {"folder, panel", true, false, QStringLiteral("the history file cannot be opened")},
        {"locked, timer", false, true, QStringLiteral("the history file is in use by another program")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        sqlite3* holder = nullptr;
        if (c.locked) {
            {
                DatabaseManager manager([this] { return support; });
                ASSERT_EQ(DatabaseStartup(manager).open(), DatabaseStartup::Result::opened);
            }
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
            ASSERT_TRUE(Statement::exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                                                "DELETE FROM clipboard_items; COMMIT;"));
        } else {
            ASSERT_TRUE(QDir().mkpath(path));
            writeFile(path + QStringLiteral("/keep.txt"), "mine");
        }
        const QByteArray before = c.locked ? readFile(path) : QByteArray();
        ScopedNoticeCapture notices;
        ScopedLogCapture log;
        DatabaseManager manager([this] { return support; });
        DatabaseStartup startup(manager);
        startup.setRetryInterval(c.byPanel ? std::chrono::hours(1) : std::chrono::milliseconds(10));
        QSignalSpy opened(&startup, &DatabaseStartup::opened);

        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(startup.open(), DatabaseStartup::Result::unavailable);
        EXPECT_LT(clock.elapsed(), 2000); // not the whole wait for the lock
        EXPECT_EQ(manager.db(), nullptr);
        EXPECT_TRUE(startup.isRetrying());
        EXPECT_EQ(startup.failureCause(), c.cause);
        waitUntil([] { return false; }, std::chrono::milliseconds(80)); // several rounds
        if (c.locked)
            EXPECT_EQ(readFile(path), before);
        else
            EXPECT_EQ(readFile(path + QStringLiteral("/keep.txt")), "mine");
        EXPECT_TRUE(startup.movedAside().isEmpty());
        EXPECT_EQ(opened.count(), 0);
        // Told by the store, which keeps the copies; logged here once, not at every round.
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(log.logged().filter(QStringLiteral("CRITICAL ERROR")).size(), 1);

        if (holder)
            sqlite3_close(holder);
        else
            QDir(path).removeRecursively();
        if (c.byPanel)
            NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
        ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        EXPECT_FALSE(startup.isRetrying());
        EXPECT_TRUE(startup.failureCause().isEmpty());
        EXPECT_EQ(scalar(manager.db(), "PRAGMA user_version;"), 2);
    }
}

// A read of the file's first bytes that fails (a disk or a network share that hiccups) says
// nothing about what the file is: a healthy history is not taken for "not a database" and moved
// aside, but left alone and tried again until it reads.
TEST_F(DatabaseStartupTest, AHeaderThatCannotBeReadLeavesTheHistoryWhereItIs)
{
    {
        DatabaseManager manager([this] { return support; });
        ASSERT_EQ(DatabaseStartup(manager).open(), DatabaseStartup::Result::opened);
        ASSERT_TRUE(Statement::exec(manager.db(), "INSERT INTO clipboard_items (id, type, created_at, updated_at)"
                                                  " VALUES ('6F0C1A52-0F3B-4F6E-9C43-3A1E7D2B8C11', 'text', 0, 0);"));
    }
    const QByteArray before = readFile(path);
    std::atomic<bool> failing = true;
    DatabaseManager manager([this] { return support; });
    manager.setHeaderReadForTesting([&failing](int fd, void* buffer, size_t size) -> ssize_t {
        if (failing) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buffer, size);
    });
    ScopedNoticeCapture notices;
    DatabaseStartup startup(manager);
    startup.setRetryInterval(std::chrono::milliseconds(10));
    QSignalSpy opened(&startup, &DatabaseStartup::opened);
    EXPECT_EQ(startup.open(), DatabaseStartup::Result::unavailable);
    EXPECT_EQ(startup.failureCause(), QStringLiteral("the disk reported an input/output error"));
    waitUntil([] { return false; }, std::chrono::milliseconds(60)); // several rounds
    EXPECT_TRUE(startup.movedAside().isEmpty());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Pastrelo.sqlite")});
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(notices.count(), 0);

    failing = false;
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 1);
}
