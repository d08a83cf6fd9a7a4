#pragma once

#include "Models/ClipboardItem.h"

#include <QByteArray>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace pastrelo {

// Writes one item's row, its text sealed already, on a thread of its own over a connection of
// its own: stepping the row of a text of tens of megabytes holds the engine for a good part of
// a second, which the main thread would spend blocked.
class RowWriter {
public:
    // `done` runs on `context`'s thread when the write is over; the context outlives the writer.
    RowWriter(QByteArray databaseFile, ClipboardItem item, std::shared_ptr<const QByteArray> sealedText,
              QObject* context, std::function<void()> done);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Blocks until the write is over.
    void wait();
    const ClipboardItem& item() const { return m_item; }
    // After wait(): why the row is not written, or null when it is.
    std::exception_ptr failure() const { return m_failure; }

private:
    void run(const QByteArray& databaseFile);

    const ClipboardItem m_item;
    const std::shared_ptr<const QByteArray> m_sealedText;
    std::exception_ptr m_failure; // written by the thread before it ends, read after the join
    QObject* m_context;
    std::function<void()> m_done;
    std::thread m_thread;
};

} // namespace pastrelo
