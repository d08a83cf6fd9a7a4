#pragma once

// The background load's state, shared by the store's own files only.

#include "ClipboardStore.h"

#include <QMutex>
#include <QWaitCondition>

#include <optional>
#include <thread>
#include <vector>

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
    // The newest rows read again, in a list with room for the whole history; the rows below them
    // follow in `rest`, a part for each step of the append.
    std::optional<QList<ClipboardItem>> items;
    std::vector<QList<ClipboardItem>> rest;
    // Built here for the whole history as read: the main thread takes them when it takes the list
    // as it is.
    std::optional<Indexes> indexes;
    ClipboardRepository::FetchReport report;
    QString error;
    std::optional<QString> damage; // what quick_check found after a failed read
    std::thread thread;
    // Main thread only, once the worker is done: the parts of `rest` are being appended.
    bool appending = false;
    std::size_t nextPart = 0;

    ~Loader();
    void cancel();
    bool isCancelled();
    void join();
    void run(const QByteArray& path, EncryptionService* encryption, int firstRows, qsizetype rowsPerPart,
             ClipboardStore* store);
};

} // namespace pastrelo
