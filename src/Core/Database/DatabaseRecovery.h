#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct sqlite3;

namespace pastrelo::DatabaseRecovery {

// PRAGMA quick_check: none when the database answers "ok", otherwise its first finding (or the
// engine's message when the check itself fails).
std::optional<QString> quickCheckProblem(sqlite3* db);

// Moves a closed database file and its "-wal" and "-shm" files aside under the name AsideFile
// gives, mode 0600, so that the engine finds no trace of them at the old path. All or nothing:
// when one that exists cannot be moved, the others are put back. The database file's new path,
// or none with *error set.
std::optional<QString> moveAside(const QString& databasePath, const QDateTime& now, QString* error = nullptr);

// Whether the folder keeps a history moved aside from `databasePath`'s name: the media files it
// names may still be wanted, so none may be taken for unreferenced.
bool keepsMovedAsideHistory(const QString& databasePath);

// Whether the folder of `databasePath` has room for a second history of the size of that file
// and its "-wal" (what writing it again into a fresh file takes); *needed gets that size.
bool hasRoomForCopy(const QString& databasePath, qint64* needed = nullptr);

// A rewrite of the history moved aside as `asidePath` into a fresh file at `databasePath` is under
// way: a mark beside the database says so until finishedRewrite(), so that a start after a crash
// or a kill carries over what the rewrite did not get to.
bool beginRewrite(const QString& databasePath, const QString& asidePath);
void finishedRewrite(const QString& databasePath);
// The moved-aside file of a rewrite that did not finish; none when there is none.
std::optional<QString> unfinishedRewrite(const QString& databasePath);

// Copies into `db` every row of the history at `asidePath` that `db` does not have (by id), newest
// first, a few hundred rows a transaction. Stops at the first row the damaged file cannot give
// (complete false). None, with *error set, when the old file cannot be opened or a row cannot be
// written into `db` (a full disk): the rewrite is not finished then.
struct CarriedOver {
    qint64 copied = 0;
    bool complete = false; // every row of the file could be read
};
std::optional<CarriedOver> carryOver(sqlite3* db, const QString& asidePath, QString* error = nullptr);

} // namespace pastrelo::DatabaseRecovery
