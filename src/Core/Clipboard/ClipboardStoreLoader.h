#pragma once

// The background load's state, shared by the store's own files only.

#include "ClipboardStore.h"

#include <QMutex>
#include <QWaitCondition>

#include <optional>
#include <thread>

struct sqlite3;

namespace pastrelo {

// Reads the history on a thread of its own, over its own read-only connection (the database is
// in WAL mode, so the main connection's writes never wait for it): first the newest rows, handed
// to the store at once, then the whole list, handed over when it is all in.
struct ClipboardStore::Loader {
    QMutex lock;
    QWaitCondition progressed; // the newest rows are there, or the worker has ended
    sqlite3* db = nullptr; // the worker's connection while it reads, for cancel()
    bool cancelled = false;
    std::optional<QList<ClipboardItem>> newest; // until the store takes them
    ClipboardRepository::FetchReport newestReport;
    bool newestShown = false;                   // main thread only
    bool done = false;
    std::optional<QList<ClipboardItem>> items;
    // Built here for `items` as read: the main thread takes them when it takes the list as it is.
    std::optional<Indexes> indexes;
    ClipboardRepository::FetchReport report;
    QString error;
    std::optional<QString> damage; // what quick_check found after a failed read
    std::thread thread;

    ~Loader();
    void cancel();
    bool isCancelled();
    void join();
    void run(const QByteArray& path, EncryptionService* encryption, int firstRows, ClipboardStore* store);
};

} // namespace pastrelo
