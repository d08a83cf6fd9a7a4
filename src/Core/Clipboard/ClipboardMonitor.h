#pragma once

#include "ClipboardReader.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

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
//
// A picture is taken off the clipboard in the poll but decoded, hashed and saved on a worker, one
// picture at a time; a private file copy is made on a worker too, and a long text is checked and
// hashed on one (and sealed and written by the store off the main thread). Copies reach the history in
// the order they were taken in: one that is ready (a text) waits for those before it.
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

    // The clipboard owner's generation (ClipboardOwnerWatcher) at each read; none by default.
    void setOwnerGenerationSource(std::function<std::uint64_t()> source);
    // The last copy taken into the history: the generation of the owner it was read from and the
    // item that now holds it (itself, or the item it merged into).
    struct Recorded {
        std::uint64_t ownerGeneration = 0;
        QUuid itemId;
    };
    const std::optional<Recorded>& lastRecorded() const { return m_lastRecorded; }

    // Private copies in "Copy file contents" mode are made on a worker thread and their item is
    // added when the copy is done. Above these totals nothing is copied and the item refers to
    // the file's own path (one log line says so).
    static constexpr qint64 maxFileCopyBytes = qint64(1) << 30; // 1 GiB
    static constexpr qint64 maxFileCopyEntries = 100'000;
    int fileCopiesInProgress() const { return m_fileCopies; }
    // Pictures being decoded, hashed and saved off the main thread (or waiting their turn).
    int picturesInProgress() const { return m_picturesInProgress; }
    // Copies taken in whose item is not in the history yet: each waits for the ones before it.
    int capturesInProgress() const { return static_cast<int>(m_captures.size()); }
    // Tests: other totals.
    void setFileCopyLimits(qint64 maxBytes, qint64 maxEntries)
    {
        m_copyBytes = maxBytes;
        m_copyEntries = maxEntries;
    }

private:
    // One copy on its way to the history, in the order copies were taken in.
    struct Capture {
        std::optional<ClipboardItem> item;
        bool done = false;
        std::uint64_t ownerGeneration = 0;
        int historyLimit = 0;
        std::shared_ptr<const QByteArray> sealedText; // a long text's, sealed on its worker
    };

    static void discard(const QStringList& writtenFiles);
    std::shared_ptr<Capture> enqueue(std::optional<ClipboardItem> item, std::uint64_t ownerGeneration, int historyLimit);
    void recordFinishedCaptures();
    void finishPictureThenRecord(ClipboardReader::Picture picture, bool fieldEntry, std::uint64_t ownerGeneration,
                                 int historyLimit);
    void startNextPicture();
    void finishTextThenRecord(ClipboardReader::LargeText text, const AppSettings& settings,
                              const std::optional<QString>& bundleId, std::uint64_t ownerGeneration, int historyLimit);
    // `checked`: the detector has looked at the text already (on a worker).
    std::optional<ClipboardItem> kept(ClipboardItem item, const AppSettings& settings, bool fieldEntry,
                                      const std::optional<QString>& bundleId, bool checked = false) const;
    void tellCopyFailure(int error);
    void record(const ClipboardItem& item, std::uint64_t ownerGeneration, int historyLimit,
                std::shared_ptr<const QByteArray> sealedText = nullptr);
    void copyThenRecord(ClipboardItem item, std::uint64_t ownerGeneration, int historyLimit);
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
    std::function<std::uint64_t()> m_ownerGeneration;
    std::optional<Recorded> m_lastRecorded;
    int m_fileCopies = 0;
    int m_picturesInProgress = 0;
    bool m_toldCopyFailure = false;
    bool m_pictureRunning = false;
    std::deque<std::shared_ptr<Capture>> m_captures;
    std::deque<std::function<void()>> m_waitingPictures;
    qint64 m_copyBytes = maxFileCopyBytes;
    qint64 m_copyEntries = maxFileCopyEntries;
    // Set when the monitor goes: copies still running stop and remove what they wrote.
    std::shared_ptr<std::atomic<bool>> m_cancelCopies = std::make_shared<std::atomic<bool>>(false);
    // Long texts being finished: they seal with the store's key, so none outlives the monitor.
    QList<QFuture<void>> m_textWorkers;
};

} // namespace pastrelo
