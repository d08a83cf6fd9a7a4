#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>

namespace pastrelo {

class ClipboardRepository;
struct ClipboardItem;

// Writes of the history that fail (a full disk, an input/output error, a file that cannot be
// opened), taken together in episodes: an episode starts with the first failure and ends once a
// write has worked again and no failed copy is left. Each episode is logged once, naming the file
// and the cause but never a text, and told to the user once. The copies themselves stay in the
// store, pending, until a later round writes them. Main thread.
class HistoryWriteFailures {
public:
    // Writes the item's held media file first (FileStorage), then its row. Throws what failed.
    static void write(ClipboardRepository& repository, const ClipboardItem& item);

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

    // A removal (a delete, a sweep, a clear) could not be written and its items are back in the
    // list. Logged and told once, until a removal is written again.
    void removalFailed(const QString& cause, const ClipboardRepository& repository);
    void removalWritten() { m_removalTold = false; }

    bool inEpisode() const { return m_inEpisode; }
    int failedCount() const { return static_cast<int>(m_failed.size()); }
    // Why the episode began; empty outside one.
    const QString& cause() const { return m_cause; }

private:
    void begin(const QString& logLine, const QString& title, const QString& message, const QString& cause);
    void endIfSettled();

    QSet<QUuid> m_failed;
    bool m_inEpisode = false;
    bool m_removalTold = false;
    QString m_cause;
    QString m_file;
};

} // namespace pastrelo
