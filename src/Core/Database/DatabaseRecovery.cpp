/*
 * Finds damage in a database file, moves the file and its companions aside, and copies the rows
 * that can still be read into a fresh one. beginRewrite() records the aside path in a mark file
 * next to the database, and finishedRewrite() removes it. If the work stops in between,
 * unfinishedRewrite() finds the mark and gives the path back for another carryOver(). Apart from
 * the database files, that mark is the only state these functions share, and keeping their order
 * is up to the caller.
 */
#include "DatabaseRecovery.h"

#include "Statement.h"
#include "Transaction.h"
#include "Platform/AsideFile.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace pastrelo::DatabaseRecovery {
namespace {

const QStringList& companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as present.
bool isPresent(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A file that cannot be examined counts as 0, so a missing "-wal" adds nothing to a sum.
qint64 sizeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
}

QString rewriteMarkPath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".unfinished-rewrite");
}

} // namespace

std::optional<QString> quickCheckProblem(sqlite3* db)
{
    Statement check(db, "PRAGMA quick_check;");
    if (!check.isValid())
        return Statement::errorText(db);
    // A check that cannot run, or is interrupted, also yields the engine's text as a problem;
    // DamageCheck drops it after a cancellation. Of several findings, the first row alone is
    // returned.
    if (check.step() != Statement::Step::row)
        return Statement::errorText(db);
    const QString answer = check.columnText(0);
    if (answer == QLatin1String("ok"))
        return std::nullopt;
    return answer;
}

std::optional<QString> moveAside(const QString& databasePath, const QDateTime& now, QString* error)
{
    const QString aside = AsideFile::freePath(databasePath, now, companionSuffixes());
    QStringList moved; // suffixes done, "" for the file itself
    // The files belong together: a "-wal" may hold committed changes that the database file does
    // not have yet. A move that fails half-way is therefore taken back.
    const auto undo = [&] {
        for (const QString& suffix : std::as_const(moved))
            renameFile(aside + suffix, databasePath + suffix);
    };
    // The empty suffix is the database file itself. It goes first and must exist, so when it
    // cannot be moved no companion has been touched.
    for (const QString& suffix : QStringList{QString()} + companionSuffixes()) {
        if (!suffix.isEmpty() && !isPresent(databasePath + suffix))
            continue; // a missing companion is normal
        if (!renameFile(databasePath + suffix, aside + suffix)) {
            // Read before undo(), whose own renames may change errno.
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            undo();
            return std::nullopt;
        }
        moved.append(suffix);
        Paths::makePrivateFile(aside + suffix);
    }
    return aside;
}

bool keepsMovedAsideHistory(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    const QStringList kept = database.dir().entryList({database.fileName() + QStringLiteral(".corrupt-*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    return !kept.isEmpty();
}

} // namespace pastrelo::DatabaseRecovery

namespace pastrelo::DatabaseRecovery {

bool hasRoomForCopy(const QString& databasePath, qint64* needed)
{
    const qint64 size = sizeOf(databasePath) + sizeOf(databasePath + QStringLiteral("-wal"));
    if (needed)
        *needed = size;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(QFileInfo(databasePath).absolutePath()).constData(), &info) != 0)
        return true; // unknown: the writes will tell
    const qint64 available = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    // The fresh file holds what the old one does, give or take its free pages; the margin keeps
    // the disk from being filled to the last block by it.
    return available >= size + size / 8 + 1024 * 1024;
}

bool beginRewrite(const QString& databasePath, const QString& asidePath)
{
    QFile mark(rewriteMarkPath(databasePath));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    mark.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray path = asidePath.toUtf8();
    // A path written only in part would lead nowhere later, so a short write counts as not begun.
    const bool written = mark.write(path) == path.size() && mark.flush();
    mark.close();
    return written;
}

void finishedRewrite(const QString& databasePath)
{
    QFile::remove(rewriteMarkPath(databasePath));
}

std::optional<QString> unfinishedRewrite(const QString& databasePath)
{
    QFile mark(rewriteMarkPath(databasePath));
    if (!mark.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString aside = QString::fromUtf8(mark.read(64 * 1024)).trimmed();
    if (aside.isEmpty() || !isPresent(aside)) {
        mark.close();
        finishedRewrite(databasePath); // nothing left to carry over
        return std::nullopt;
    }
    return aside;
}

std::optional<CarriedOver> carryOver(sqlite3* db, const QString& asidePath, QString* error)
{
    const auto fail = [error](const QString& text) -> std::optional<CarriedOver> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    sqlite3* aside = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(asidePath).constData(), &aside, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open usually still gives a handle, which has to be closed. The message belongs
        // to that handle and is copied first.
        const QString text = aside ? QString::fromUtf8(sqlite3_errmsg(aside)) : QStringLiteral("out of memory");
        sqlite3_close(aside);
        return fail(text);
    }
    // Declared before `rows` so that it is destroyed after it: sqlite3_close refuses a connection
    // that still has statements.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(aside, sqlite3_close);

    // The columns of the fresh file, read from the old one by name.
    QStringList columns;
    {
        Statement info(db, "PRAGMA table_info(clipboard_items);");
        while (info.isValid() && info.step() == Statement::Step::row)
            columns.append(info.columnText(1));
    }
    if (columns.isEmpty())
        return fail(Statement::errorText(db));
    const QByteArray list = columns.join(QLatin1Char(',')).toUtf8();
    // Newest first, by the table's own order backwards (no sort that would read every page
    // before the first row): damage met on the way costs only what is older than it.
    const QByteArray select = "SELECT " + list + " FROM clipboard_items ORDER BY rowid DESC;";
    // A column the old file lacks makes this fail to prepare, and nothing is copied.
    Statement rows(aside, select.constData());
    if (!rows.isValid())
        return fail(Statement::errorText(aside));
    Statement* source = &rows;
    QByteArray marks;
    for (qsizetype n = 0; n < columns.size(); ++n)
        marks.append(n == 0 ? "?" : ",?");
    // OR IGNORE passes over ids already in the fresh file, so a second run after an interruption
    // adds just the missing rows.
    const QByteArray insertSql = "INSERT OR IGNORE INTO clipboard_items (" + list + ") VALUES (" + marks + ");";
    Statement insert(db, insertSql.constData());
    if (!insert.isValid())
        return fail(Statement::errorText(db));

    CarriedOver result;
    constexpr int kRowsPerTransaction = 500;
    for (;;) {
        // Each round is committed by itself, so a later failure costs at most the current round:
        // 1200 rows go in as 500, 500 and 200.
        Transaction transaction(db);
        if (!transaction.isActive())
            return fail(transaction.errorText());
        int inRound = 0;
        Statement::Step step = Statement::Step::row;
        // The count is tested first, so a full round ends without fetching a row that would then
        // be lost. `step` is still `row` in that case, which sends the outer loop round again.
        while (inRound < kRowsPerTransaction && (step = source->step()) == Statement::Step::row) {
            for (int column = 0; column < columns.size(); ++column)
                sqlite3_bind_value(insert.handle(), column + 1, sqlite3_column_value(source->handle(), column));
            if (insert.step() != Statement::Step::done)
                return fail(Statement::errorText(db)); // this round is rolled back; the mark stays
            // Adds 0 for a row that was ignored, so `copied` counts new rows alone.
            result.copied += sqlite3_changes(db);
            insert.reset();
            ++inRound;
        }
        // Also reached when reading stopped at an error: the rows read before it are kept, and
        // `complete` stays false.
        if (!transaction.commit())
            return fail(transaction.errorText());
        if (step == Statement::Step::done) {
            result.complete = true;
            return result;
        }
        if (step != Statement::Step::row)
            return result; // the damage: what came before it is in
    }
}

} // namespace pastrelo::DatabaseRecovery
