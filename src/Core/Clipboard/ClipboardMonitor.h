#pragma once

#include "ClipboardReader.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace pastrelo {

class ClipboardStore;
class Pasteboard;
class Workspace;

// The capture pipeline: polls the pasteboard's change count twice a second and turns each
// change that is not this program's own write into a history item, after the history switch,
// the retention sweep, the privacy gate, the sensitivity rules and the save switches. The paste
// service brackets its own writes with the will-write and did-write notifications; in between
// nothing is read, and the did-write adopts the change count so the write is never recorded.
// Main thread only.
class ClipboardMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{500};

    // On the system clipboard and desktop.
    explicit ClipboardMonitor(ClipboardStore& store, QObject* parent = nullptr);
    ClipboardMonitor(ClipboardStore& store, Pasteboard& pasteboard, Workspace& workspace, ClipboardReader reader,
                     QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    // Starts polling; does nothing while already polling.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    bool isWritingToPasteboard() const { return m_isWritingToPasteboard; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }

    // One poll, as the timer runs it.
    void checkPasteboard();

private:
    static void discard(const QStringList& writtenFiles);

    bool m_isWritingToPasteboard = false;
    ClipboardStore& m_store;
    Pasteboard& m_pasteboard;
    Workspace& m_workspace;
    ClipboardReader m_reader;
    QTimer m_timer;
    qint64 m_lastChangeCount = 0;
};

} // namespace pastrelo
