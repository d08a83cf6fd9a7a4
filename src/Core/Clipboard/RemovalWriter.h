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
        // The rows removed, ascending, as they were numbered before.
        std::vector<qsizetype> rows;
        // The removed items in that order; or, when most of the list went, the whole list as it
        // was (its other rows hold moved-from items), which spares building a second one.
        QList<ClipboardItem> items;
        bool itemsAreWholeList = false;
        QSet<QUuid> wasPending; // listed but never written
        QString failureText;    // printed before the error
        bool isSweep = false;   // the limit or the retention: a failure is told as a failed write

        template <typename Function>
        void forEachItem(Function function) const
        {
            if (!itemsAreWholeList) {
                for (const ClipboardItem& item : items)
                    function(item);
                return;
            }
            for (const qsizetype row : rows)
                function(items.at(row));
        }
        // Overwrites the removed items' texts where nothing else holds them, so that freeing
        // them leaves none of it in the heap.
        void wipeRemovedTexts();
        // What the database and the media folder lose: the removed items' ids and image files.
        void idsAndFiles(QList<QUuid>& ids, QStringList& files) const
        {
            ids.reserve(static_cast<qsizetype>(rows.size()));
            forEachItem([&](const ClipboardItem& item) {
                ids.append(item.id);
                if (item.imagePath)
                    files.append(*item.imagePath);
            });
        }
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
    // Why, in the words the user is told (FailureCause); empty when every row went.
    QString cause() const;
    Job takeJob();

private:
    void run(QByteArray databaseFile);

    mutable std::mutex m_lock;
    Job m_job;
    QString m_error;
    QString m_cause;
    QObject* m_context;
    std::function<void()> m_done;
    std::thread m_thread;
};

} // namespace pastrelo
