#include "RemovalWriter.h"

#include "Core/Database/FailureCause.h"
#include "Core/Storage/FileStorage.h"
#include "Repositories/ClipboardRepository.h"

#include <malloc.h>
#include <sqlite3.h>

#include <exception>
#include <string.h> // explicit_bzero

namespace pastrelo {

void RemovalWriter::Job::wipeRemovedTexts()
{
    // A list or a text someone else still holds is not freed here; touching it would copy it.
    if (!items.isDetached())
        return;
    const auto wipe = [](ClipboardItem& item) {
        if (item.text && !item.text->isEmpty() && item.text->isDetached())
            explicit_bzero(item.text->data(), static_cast<std::size_t>(item.text->size()) * sizeof(QChar));
    };
    if (!itemsAreWholeList) {
        for (ClipboardItem& item : items)
            wipe(item);
        return;
    }
    for (const qsizetype row : rows)
        wipe(items[row]);
}

RemovalWriter::RemovalWriter(QByteArray databaseFile, Job job, QObject* context, std::function<void()> done)
    : m_job(std::move(job)), m_context(context), m_done(std::move(done))
{
    m_thread = std::thread([this, file = std::move(databaseFile)] { run(file); });
}

RemovalWriter::~RemovalWriter()
{
    wait();
}

void RemovalWriter::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString RemovalWriter::error() const
{
    std::lock_guard locker(m_lock);
    return m_error;
}

QString RemovalWriter::cause() const
{
    std::lock_guard locker(m_lock);
    return m_cause;
}

RemovalWriter::Job RemovalWriter::takeJob()
{
    std::lock_guard locker(m_lock);
    return std::move(m_job);
}

void RemovalWriter::run(QByteArray databaseFile)
{
    QList<QUuid> ids;
    QStringList files;
    {
        std::lock_guard locker(m_lock);
        m_job.idsAndFiles(ids, files);
    }
    QString failure;
    QString cause;
    sqlite3* db = nullptr;
    if (const int opened = sqlite3_open_v2(databaseFile.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        opened != SQLITE_OK) {
        failure = QStringLiteral("Database connection failed: ")
            + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        cause = FailureCause::ofEngineCode(opened);
    } else {
        // As the main connection waits for a writer.
        sqlite3_busy_timeout(db, 5000);
        // Room for the indexes the deletes go through (the id's and the hash's are in random
        // order): with the default few megabytes they would be read again and again. Given back
        // when the connection closes.
        sqlite3_exec(db, "PRAGMA cache_size = -65536;", nullptr, nullptr, nullptr);
        try {
            ClipboardRepository(db).deleteItems(ids);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
            cause = FailureCause::of(error);
        }
    }
    sqlite3_close(db);

    QList<ClipboardItem> freed;
    {
        std::lock_guard locker(m_lock);
        m_error = failure;
        m_cause = cause;
        if (failure.isEmpty()) {
            m_job.wipeRemovedTexts();
            freed = std::move(m_job.items);
            m_job.rows = {};
        } else {
            files.clear();
        }
    }
    // Files go only once their rows are gone for good.
    for (const QString& file : std::as_const(files))
        FileStorage::deleteFile(file);
    // Everything this write held goes before the heap is trimmed (clear() would keep the lists'
    // buffers): the connection's page cache, the removed items and their list, the ids.
    freed = {};
    ids = {};
    files = {};
    ::malloc_trim(0);
    QMetaObject::invokeMethod(m_context, m_done, Qt::QueuedConnection);
}

} // namespace pastrelo
