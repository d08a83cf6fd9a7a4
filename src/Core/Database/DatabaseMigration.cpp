/*
 * Brings the clipboard_items table up to date in numbered steps, with user_version as the record
 * of those done. migrate() reads the number once, runs the steps above it in order and stores each
 * step's number right after it. Failures are thrown, so a failed step leaves the number where it
 * was and the next call begins with that step again.
 */
#include "DatabaseMigration.h"

#include "DatabaseError.h"
#include "Statement.h"

#include <QByteArray>

namespace pastrelo::DatabaseMigration {
namespace {

int getUserVersion(sqlite3* db)
{
    Statement statement(db, "PRAGMA user_version;");
    if (!statement.isValid() || statement.step() != Statement::Step::row)
        throw DatabaseError::queryFailed(QStringLiteral("Could not read user_version"), Statement::errorCode(db));
    return static_cast<int>(statement.columnInt64(0));
}

void setUserVersion(sqlite3* db, int version)
{
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version) + ";";
    QString error;
    if (!Statement::exec(db, sql.constData(), &error))
        throw DatabaseError::migrationFailed(QStringLiteral("Could not set user_version: ") + error,
                                             Statement::errorCode(db));
}

void runMigration1(sqlite3* db)
{
    // IF NOT EXISTS lets the script run again when the tables were made but the version was not
    // stored. is_sensitive is already part of this table, which step 2 has to allow for.
    static const char* const script =
        "CREATE TABLE IF NOT EXISTS clipboard_items ("
        " id TEXT PRIMARY KEY,"
        " type TEXT NOT NULL,"
        " text_content TEXT,"
        " image_path TEXT,"
        " file_path TEXT,"
        " created_at REAL NOT NULL,"
        " updated_at REAL NOT NULL,"
        " source_app_name TEXT,"
        " source_bundle_id TEXT,"
        " content_hash TEXT,"
        " is_pinned INTEGER NOT NULL DEFAULT 0,"
        " is_favorite INTEGER NOT NULL DEFAULT 0,"
        " is_sensitive INTEGER NOT NULL DEFAULT 0,"
        " file_size INTEGER,"
        " preview_text TEXT"
        ");"
        "CREATE INDEX IF NOT EXISTS idx_created_at ON clipboard_items(created_at);"
        "CREATE INDEX IF NOT EXISTS idx_content_hash ON clipboard_items(content_hash);"
        "CREATE INDEX IF NOT EXISTS idx_type ON clipboard_items(type);"
        "CREATE INDEX IF NOT EXISTS idx_source_bundle_id ON clipboard_items(source_bundle_id);"
        "CREATE INDEX IF NOT EXISTS idx_is_pinned ON clipboard_items(is_pinned);"
        "CREATE INDEX IF NOT EXISTS idx_is_favorite ON clipboard_items(is_favorite);"
        "CREATE INDEX IF NOT EXISTS idx_is_sensitive ON clipboard_items(is_sensitive);";
    QString error;
    if (!Statement::exec(db, script, &error))
        throw DatabaseError::migrationFailed(QStringLiteral("Migration 1 failed: ") + error, Statement::errorCode(db));
}

// For databases made at version 1 before the sensitive flag existed.
void runMigration2(sqlite3* db)
{
    QString error;
    // On a new database step 1 has just made this column, so the statement fails and that failure
    // is accepted. It is told apart by its message, since the engine's result code for it is the
    // general SQLITE_ERROR.
    if (!Statement::exec(db, "ALTER TABLE clipboard_items ADD COLUMN is_sensitive INTEGER NOT NULL DEFAULT 0;",
                         &error)
        && !error.contains(QLatin1String("duplicate column name")))
        throw DatabaseError::migrationFailed(QStringLiteral("Migration 2 alter table failed: ") + error,
                                             Statement::errorCode(db));
    if (!Statement::exec(db, "CREATE INDEX IF NOT EXISTS idx_is_sensitive ON clipboard_items(is_sensitive);", &error))
        throw DatabaseError::migrationFailed(QStringLiteral("Migration 2 create index failed: ") + error,
                                             Statement::errorCode(db));
}

} // namespace

void migrate(sqlite3* db)
{
    if (!db)
        throw DatabaseError::connectionFailed(QStringLiteral("No database connection"));
    const int version = getUserVersion(db);
    // A new file reads 0 and takes both steps; a file at 1 takes the second alone; at 2 or above
    // nothing is changed.
    if (version < 1) {
        runMigration1(db);
        setUserVersion(db, 1);
    }
    if (version < 2) {
        runMigration2(db);
        setUserVersion(db, 2);
    }
}

} // namespace pastrelo::DatabaseMigration
