#pragma once

#include "Models/ClipboardItem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pastrelo {

// The database side of one removal of many items, on a thread of its own over a connection of
// its own: every row in one transaction (all go or none do), then, once they are gone for good,
// the image files. Deleting a hundred thousand rows takes the engine a second; the list has lost
// them already. The removed items ride along, so that a failed write can put them back and a
// good one frees them off the main thread.
class RemovalWriter {
public:
    struct Job {
        QList<QUuid> ids;
        QStringList imageFiles;
        // The items as they were and their rows before the removal, ascending.
        QList<ClipboardItem> items;
        std::vector<qsizetype> rows;
        QSet<QUuid> wasPending;      // listed but never written
        QString failureText;         // printed before the error
    };

    // `done` runs on `context`'s thread when the write is over; the context outlives the writer.
    RemovalWriter(QByteArray databaseFile, Job job, QObject* context, std::function<void()> done);
    ~RemovalWriter();
    RemovalWriter(const RemovalWriter&) = delete;
    RemovalWriter& operator=(const RemovalWriter&) = delete;

    // Blocks until the write is over.
    void wait();
    // After wait() or the notice: the error, empty when every row went; and the job, whose items
    // are left only after a failure.
    QString error() const;
    Job takeJob();

private:
    void run(QByteArray databaseFile);

    mutable std::mutex m_lock;
    Job m_job;
    QString m_error;
    QObject* m_context;
    std::function<void()> m_done;
    std::thread m_thread;
};

} // namespace pastrelo
