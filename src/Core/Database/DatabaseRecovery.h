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

} // namespace pastrelo::DatabaseRecovery
