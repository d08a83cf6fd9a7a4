#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>

namespace pastrelo {

class ClipboardRepository;
struct ClipboardItem;

// Writes of the history that fail (a full disk, an input/output error, a file that cannot be
// opened, a lock another program holds), taken together in episodes: an episode starts with the
// first failure and ends once a write has worked again and no failed copy is left. Each episode
// is logged once, naming the file and the cause but never a text, and told to the user once. The
// copies themselves stay in the store, pending, until a later round writes them. Main thread.
//
// A lock is told only when it lasts (busyGrace): a backup or a database browser often lets go in
// a moment. The engine's word that the file is damaged is not told at all: the store has it
// checked, and either the file goes aside for a fresh one (told by DatabaseStartup) or the check
// rules damage out and the next failure is told as any other.
class HistoryWriteFailures {
public:
    // Writes the item's held media file first (FileStorage), then its row. Throws what failed.
    static void write(ClipboardRepository& repository, const ClipboardItem& item, const QByteArray* sealedText = nullptr);

    // A write of this item failed; starts an episode unless one is under way.
    void failed(const QUuid& id, const std::exception& error, const ClipboardRepository& repository);
    // The history file cannot be opened at all: an episode before any copy failed.
    void unavailable(const QString& file, const QString& cause);
    // The item is saved now.
    void written(const QUuid& id);
    // The item left the history without being saved.
    void forget(const QUuid& id) { m_failed.remove(id); }
    // The history file opened again.
    void available();
    // quick_check found the file sound: a later failure is told with the cause it gives.
    void damageRuledOut() { m_damageRuledOut = true; }
    bool isDamageRuledOut() const { return m_damageRuledOut; }

    static constexpr std::chrono::milliseconds defaultBusyGrace{10000};
    void setBusyGrace(std::chrono::milliseconds grace) { m_busyGrace = grace; }

    // A removal the user asked for (a delete, a clear) could not be written and its items are back
    // in the list. Logged and told once, until a removal is written again.
    void removalFailed(const QString& cause, const ClipboardRepository& repository);
    // An automatic sweep (the limit, the retention) could not be written: part of the episode of
    // failed writes, under the same grace for a lock and told in the same words. The episode
    // lasts until a removal is written again (removalWritten()).
    void sweepFailed(const QString& cause, int engineCode, const ClipboardRepository& repository);
    void removalWritten();

    bool inEpisode() const { return m_inEpisode; }
    // The episode was logged and told (a lock or suspected damage may not be yet).
    bool isReported() const { return m_reported; }
    int failedCount() const { return static_cast<int>(m_failed.size()); }
    // Why the last failure of the episode happened; empty outside one.
    const QString& cause() const { return m_cause; }

private:
    void begin(const QString& file, const QString& cause);
    void tellUnlessWaiting(const QString& file, const QString& cause, bool damage, bool busy);
    void report(const QString& logLine, const QString& title, const QString& message);
    void endIfSettled();

    QSet<QUuid> m_failed;
    bool m_inEpisode = false;
    bool m_removalTold = false;
    bool m_reported = false;
    bool m_damageRuledOut = false;
    bool m_sweepFailing = false;
    QElapsedTimer m_since; // the episode's first failure
    std::chrono::milliseconds m_busyGrace = defaultBusyGrace;
    QString m_cause;
    QString m_file;
};

} // namespace pastrelo
