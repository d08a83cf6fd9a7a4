#pragma once

#include "ClipboardReader.h"

#include <QElapsedTimer>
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
// On a pasteboard that signals its changes (the system clipboard) the timer pauses while every
// change is taken in and resumes on the next change at the same half-second grid, so an idle
// program does not wake up at all; the polls that do run are the ones a free-running timer
// would make. Main thread only.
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
    bool isRunning() const { return m_isRunning; }
    // Whether the timer is armed now (false while paused with nothing to take in).
    bool isPolling() const { return m_timer.isActive(); }

    bool isWritingToPasteboard() const { return m_isWritingToPasteboard; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }

    // One poll, as the timer runs it.
    void checkPasteboard();

private:
    static void discard(const QStringList& writtenFiles);
    void onTimer();
    void pasteboardDidChange();
    bool hasChangeToTakeIn() const;

    bool m_isWritingToPasteboard = false;
    bool m_isReading = false;
    ClipboardStore& m_store;
    Pasteboard& m_pasteboard;
    Workspace& m_workspace;
    ClipboardReader m_reader;
    QTimer m_timer;
    QElapsedTimer m_grid; // since start(): polls fall on its multiples of the interval
    bool m_isRunning = false;
    bool m_pausesWhenIdle = false;
    qint64 m_lastChangeCount = 0;
};

} // namespace pastrelo
