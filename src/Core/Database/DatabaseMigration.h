#pragma once

struct sqlite3;

namespace pastrelo::DatabaseMigration {

inline constexpr int currentVersion = 2;

// Brings the schema to the current version (PRAGMA user_version). Throws DatabaseError;
// steps already done stay done.
void migrate(sqlite3* db);

} // namespace pastrelo::DatabaseMigration
