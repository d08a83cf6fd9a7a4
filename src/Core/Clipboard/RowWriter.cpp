/*
 * The constructor starts a thread that inserts one row over its own connection, stores any
 * exception as an exception_ptr and then queues `done` on the context's thread. The failure
 * carries no lock: the join in wait() hands it over, so callers wait before reading it.
 */
#include "RowWriter.h"

#include "Core/Database/DatabaseError.h"
#include "Repositories/ClipboardRepository.h"

#include <sqlite3.h>

namespace pastrelo {

RowWriter::RowWriter(QByteArray databaseFile, ClipboardItem item, std::shared_ptr<const QByteArray> sealedText,
                     QObject* context, std::function<void()> done)
    : m_item(std::move(item)), m_sealedText(std::move(sealedText)), m_context(context), m_done(std::move(done))
{
    m_thread = std::thread([this, file = std::move(databaseFile)] { run(file); });
}

RowWriter::~RowWriter()
{
    wait();
}

void RowWriter::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void RowWriter::run(const QByteArray& databaseFile)
{
    sqlite3* db = nullptr;
    try {
        if (const int opened = sqlite3_open_v2(databaseFile.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            opened != SQLITE_OK) {
            throw DatabaseError::connectionFailed(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"),
                                                  opened);
        }
        // As the main connection waits for a writer.
        sqlite3_busy_timeout(db, 5000);
        ClipboardRepository(db).insert(m_item, m_sealedText.get());
    } catch (const std::exception&) {
        m_failure = std::current_exception();
    } catch (...) {
        m_failure = std::make_exception_ptr(DatabaseError::queryFailed(QStringLiteral("Execute insert failed")));
    }
    // A failed open can still leave a handle to release, and closing null does nothing, so one
    // close serves both paths. It comes before the notice, so `done` finds the connection closed.
    sqlite3_close(db);
    QMetaObject::invokeMethod(m_context, m_done, Qt::QueuedConnection);
}

} // namespace pastrelo
