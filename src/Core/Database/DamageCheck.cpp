/*
 * Checks a database file on a worker thread and posts the finding to the context's event loop. The
 * constructor starts run(), and the destructor cancels and waits for it. m_lock guards m_db and
 * m_cancelled, which both threads use.
 */
#include "DamageCheck.h"

#include "DatabaseRecovery.h"

#include <sqlite3.h>

namespace pastrelo {

DamageCheck::DamageCheck(QByteArray databaseFile, QObject* context, Done done)
    : m_context(context), m_done(std::move(done))
{
    m_thread = std::thread([this, file = std::move(databaseFile)] { run(file); });
}

DamageCheck::~DamageCheck()
{
    {
        std::lock_guard locker(m_lock);
        m_cancelled = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void DamageCheck::run(const QByteArray& databaseFile)
{
    sqlite3* db = nullptr;
    std::optional<QString> problem;
    if (sqlite3_open_v2(databaseFile.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // Not a finding about the file's pages: nothing is moved aside for it.
        sqlite3_close(db);
        db = nullptr;
    }
    bool proceed = false;
    {
        std::lock_guard locker(m_lock);
        // A cancellation that came before m_db was set had nothing to interrupt; it is noticed
        // here instead.
        proceed = db && !m_cancelled;
        if (proceed)
            m_db = db;
    }
    const bool checked = proceed;
    if (proceed)
        problem = DatabaseRecovery::quickCheckProblem(db);
    bool cancelled = false;
    {
        std::lock_guard locker(m_lock);
        // Withdrawn before the close, so the destructor cannot interrupt a closed handle.
        m_db = nullptr;
        cancelled = m_cancelled;
    }
    sqlite3_close(db);
    // An interrupted check found nothing about the file.
    if (cancelled || !checked)
        problem.reset();
    if (cancelled)
        return;
    // Captures copies, not `this`: the check may be destroyed before the call is delivered.
    QMetaObject::invokeMethod(m_context, [done = m_done, problem] { done(problem); }, Qt::QueuedConnection);
}

} // namespace pastrelo
