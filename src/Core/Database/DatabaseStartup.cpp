#include "DatabaseStartup.h"

#include "DatabaseError.h"
#include "DatabaseManager.h"
#include "DatabaseMigration.h"
#include "DatabaseRecovery.h"
#include "FailureCause.h"
#include "Statement.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"

#include <sqlite3.h>

#include <exception>

namespace pastrelo {

DatabaseStartup::DatabaseStartup(DatabaseManager& manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_retry.setInterval(defaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &DatabaseStartup::retry);
    // Whoever opens the panel may just have made room or given access.
    NotificationCenter::defaultCenter().addObserver(Notifications::windowWillOpen, this, [this](const Notification&) {
        if (isRetrying())
            retry();
    });
}

QString DatabaseStartup::databasePath() const
{
    return m_manager.databasePath();
}

DatabaseStartup::Attempt DatabaseStartup::attempt()
{
    int engineCode = 0;
    QString failure;
    try {
        m_manager.open();
        // A file locked by another program fails at once and is tried again at the next round,
        // rather than holding the program up for the whole wait at every round.
        sqlite3_busy_timeout(m_manager.db(), 100);
        DatabaseMigration::migrate(m_manager.db());
        // A migration at the current version reads only the header: the schema and the table's
        // first page are read here, which costs nothing however long the history is.
        {
            Statement probe(m_manager.db(), "SELECT rowid FROM clipboard_items LIMIT 1;");
            if (!probe.isValid() || probe.step() == Statement::Step::error)
                throw DatabaseError::queryFailed(Statement::errorText(m_manager.db()), Statement::errorCode(m_manager.db()));
        }
        // The engine falls back to reading only when it may not write the file: every copy
        // would fail to be saved, so it counts as not opened.
        if (sqlite3_db_readonly(m_manager.db(), "main") == 1)
            throw DatabaseError::connectionFailed(QStringLiteral("The database file is read-only"), SQLITE_READONLY);
        sqlite3_busy_timeout(m_manager.db(), DatabaseManager::mainBusyTimeoutMs);
        m_failureCause.clear();
        m_failureText.clear();
        return Attempt::opened;
    } catch (const DatabaseError& error) {
        engineCode = error.engineCode();
        failure = QString::fromUtf8(error.what());
        m_failureCause = FailureCause::of(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        m_failureCause = FailureCause::of(error);
    }
    if (failure != m_failureText) {
        SystemLog::log(QStringLiteral("[Database] CRITICAL ERROR: Failed to initialize database: %1").arg(failure));
        m_failureText = failure;
    }
    // A failed open leaves the engine's handle behind; the next attempt needs a clean start.
    m_manager.close();
    return FailureCause::isDamage(engineCode) ? Attempt::damaged : Attempt::unavailable;
}

DatabaseStartup::Result DatabaseStartup::open()
{
    switch (attempt()) {
    case Attempt::opened:
        finishUnfinishedRewrite();
        return Result::opened;
    case Attempt::damaged: return recover(m_failureCause);
    case Attempt::unavailable: break;
    }
    return fail();
}

DatabaseStartup::Result DatabaseStartup::replaceDamaged(const QString& problem)
{
    m_manager.close();
    m_failureCause = FailureCause::ofEngineCode(SQLITE_CORRUPT);
    SystemLog::log(QStringLiteral("[Database] CRITICAL ERROR: The history database is damaged: %1").arg(problem));
    const QString path = databasePath();
    qint64 needed = 0;
    if (!DatabaseRecovery::hasRoomForCopy(path, &needed)) {
        // Moved aside, the old file would take its space while the fresh one filled the rest of
        // the disk and stopped half-way: it stays, the list stays in memory, and the retries
        // wait for room.
        m_waitingForRoom = true;
        m_damageProblem = m_failureCause;
        m_failureCause = QStringLiteral("it is damaged, and the disk has no room to rebuild it beside the damaged "
                                        "file (about %1 MB needed); nothing was moved or deleted")
                             .arg(QString::number(static_cast<double>(needed) / 1e6, 'f', 1));
        SystemLog::log(QStringLiteral("[Database] No room to rebuild the damaged history %1 (about %2 bytes needed); "
                                      "it is left as it is until there is")
                           .arg(path)
                           .arg(needed));
        return fail();
    }
    return recover(m_failureCause, true);
}

void DatabaseStartup::rewriteFinished()
{
    DatabaseRecovery::finishedRewrite(databasePath());
}

void DatabaseStartup::finishUnfinishedRewrite()
{
    const QString path = databasePath();
    const std::optional<QString> aside = DatabaseRecovery::unfinishedRewrite(path);
    if (!aside)
        return;
    QString error;
    const std::optional<DatabaseRecovery::CarriedOver> carried = DatabaseRecovery::carryOver(m_manager.db(), *aside, &error);
    if (!carried) {
        // Left marked: the next start tries again, and the old file keeps every row meanwhile.
        SystemLog::log(QStringLiteral("[Database] Could not finish moving the history from %1 into %2: %3")
                           .arg(*aside, path, error));
        UserNotice::show(QStringLiteral("Clipboard history not complete"),
                         QStringLiteral("Pastrelo could not finish moving your clipboard history into its new file "
                                        "(%1). The items not moved yet are kept in %2; Pastrelo tries again at its "
                                        "next start.")
                             .arg(FailureCause::ofEngineCode(Statement::errorCode(m_manager.db())), *aside));
        return;
    }
    DatabaseRecovery::finishedRewrite(path);
    SystemLog::log(QStringLiteral("[Database] Finished moving the history from %1: %2 items carried over%3")
                       .arg(*aside)
                       .arg(carried->copied)
                       .arg(carried->complete ? QString() : QStringLiteral(", up to the damage in it")));
    if (carried->copied > 0) {
        UserNotice::show(QStringLiteral("Clipboard history restored"),
                         QStringLiteral("Pastrelo had not finished moving your clipboard history into a new file. "
                                        "It has now finished: %1 more items were brought over from %2, which is kept.")
                             .arg(carried->copied)
                             .arg(*aside));
    }
}

DatabaseStartup::Result DatabaseStartup::recover(const QString& problem, bool rewrites)
{
    const QString path = databasePath();
    QString error;
    const std::optional<QString> aside = DatabaseRecovery::moveAside(path, m_clock(), &error);
    if (!aside) {
        // Left where it is: a fresh history cannot take its place, and nothing may overwrite it.
        SystemLog::log(QStringLiteral("[Database] Could not move the damaged history %1 aside: %2").arg(path, error));
        m_failureCause = problem;
        return fail();
    }
    m_movedAside.append(*aside);
    if (rewrites && !DatabaseRecovery::beginRewrite(path, *aside))
        SystemLog::log(QStringLiteral("[Database] Could not mark the rewrite of the history from %1").arg(*aside));
    SystemLog::log(QStringLiteral("[Database] %1: %2; moved it to %3 and started a new history").arg(path, problem, *aside));
    UserNotice::show(QStringLiteral("Pastrelo started a new clipboard history"),
                     QStringLiteral("Your clipboard history could not be read (%1). It was moved to %2 and is kept "
                                    "there; Pastrelo does not delete it. New copies go into a new history.")
                         .arg(problem, *aside));
    if (attempt() == Attempt::opened)
        return Result::opened;
    return fail(); // a fresh file that still fails is not moved again
}

DatabaseStartup::Result DatabaseStartup::fail()
{
    if (!m_retry.isActive())
        m_retry.start();
    return Result::unavailable;
}

void DatabaseStartup::retry()
{
    if (m_waitingForRoom) {
        if (!DatabaseRecovery::hasRoomForCopy(databasePath()))
            return;
        m_waitingForRoom = false;
        m_retry.stop();
        if (recover(m_damageProblem, true) == Result::opened)
            Q_EMIT replacedDamaged();
        return;
    }
    const Attempt result = attempt();
    if (result == Attempt::unavailable)
        return;
    m_retry.stop();
    if (result == Attempt::damaged && recover(m_failureCause) != Result::opened)
        return;
    finishUnfinishedRewrite();
    SystemLog::log(QStringLiteral("[Database] The history database %1 is open now").arg(databasePath()));
    Q_EMIT opened();
}

} // namespace pastrelo
