#pragma once

#include <QString>

struct sqlite3;

namespace pastrelo {

// BEGIN IMMEDIATE in the constructor; ROLLBACK in the destructor unless commit() succeeded.
// commit() refuses when the transaction never began, so a failed start is never committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const noexcept { return m_active; }
    bool commit();
    // The engine's message of the failed BEGIN or COMMIT.
    const QString& errorText() const noexcept { return m_error; }

private:
    sqlite3* m_db;
    bool m_active = false;
    QString m_error;
};

} // namespace pastrelo
