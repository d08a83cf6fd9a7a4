#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pastrelo {

class DatabaseManager;

// Brings the history database up and keeps at it. A file that the engine finds damaged, or that
// is no database at all, is moved aside (never deleted) and a fresh history is started in its
// place; the user is told where the old one went. A file that cannot be opened for another reason
// (no permission, a missing or read-only folder, a lock held by another program) is left as it
// is and tried again every few seconds and at each opening of the panel, until it opens.
// Main thread.
class DatabaseStartup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultRetryInterval{5000};
    enum class Result { opened, unavailable };

    explicit DatabaseStartup(DatabaseManager& manager, QObject* parent = nullptr);

    // Opens and migrates the database, replacing a damaged one. When it stays unavailable the
    // retries start, and opened() follows the attempt that succeeds.
    Result open();
    // The database opened, but its rows could not be read and quick_check finds damage: it is
    // moved aside as at start, and a fresh one opened (or retried, like open()). The list is
    // written into the fresh file then; until that is done a mark beside it names the old file,
    // and the next open() finishes the rewrite from there before anything else. Without room on
    // the disk for both files nothing is moved: the failure cause says so, and the retries wait
    // for room, then replace it and emit replacedDamaged().
    Result replaceDamaged(const QString& problem);
    bool isWaitingForRoom() const { return m_waitingForRoom; }
    // The rewrite into the fresh file is done (the store wrote every listed item).
    void rewriteFinished();

    bool isRetrying() const { return m_retry.isActive(); }
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }
    // Why the database is not open, in the user's words; empty once it is.
    const QString& failureCause() const { return m_failureCause; }
    QString databasePath() const;
    // The history files moved aside in this run.
    const QStringList& movedAside() const { return m_movedAside; }

    // Time stamps of the names given to damaged files (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // A retry opened the database.
    void opened();
    // A retry found room and replaced the damaged file by a fresh one: the list goes into it.
    void replacedDamaged();

private:
    enum class Attempt { opened, damaged, unavailable };
    Attempt attempt();
    Result recover(const QString& problem, bool rewrites = false);
    // A rewrite that a kill or a crash cut short: what the fresh file lacks comes from the old one.
    void finishUnfinishedRewrite();
    Result fail();
    void retry();

    DatabaseManager& m_manager;
    QTimer m_retry;
    std::function<QDateTime()> m_clock;
    QString m_failureCause;
    QString m_failureText; // the last failure's own description, logged once per streak
    QStringList m_movedAside;
    bool m_waitingForRoom = false;
    QString m_damageProblem; // while waiting for room
};

} // namespace pastrelo
