#include "Transaction.h"

#include "Statement.h"

#include <sqlite3.h>

namespace pastrelo {

Transaction::Transaction(sqlite3* db)
    : m_db(db)
{
    m_active = Statement::exec(m_db, "BEGIN IMMEDIATE;", &m_error);
}

Transaction::~Transaction()
{
    // The engine may have rolled back by itself already (a full disk, say): only roll back
    // a transaction that is still open.
    if (m_active && m_db && !sqlite3_get_autocommit(m_db))
        Statement::exec(m_db, "ROLLBACK;");
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!Statement::exec(m_db, "COMMIT;", &m_error))
        return false; // still open: the destructor rolls back
    m_active = false;
    return true;
}

} // namespace pastrelo
