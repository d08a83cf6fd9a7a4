/*
 * Writes history items to disk and turns failed writes into one log line and one notice per
 * episode. Failures enter through failed(), sweepFailed() and unavailable(), which stay quiet once
 * m_reported is set; otherwise begin() opens the episode and report() tells it. Successes enter
 * through written(), available() and removalWritten(), and endIfSettled() closes the episode when
 * no failed id and no failing sweep is left. Deletes the user asked for run beside this, with
 * m_removalTold as their only state.
 */
#include "HistoryWriteFailures.h"

#include "Core/Database/DatabaseManager.h"
#include "Core/Database/FailureCause.h"
#include "Core/Storage/FileStorage.h"
#include "Models/ClipboardItem.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"
#include "Repositories/ClipboardRepository.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

namespace pastrelo {
namespace {

// A media file of an item that could not be put on disk.
class MediaWriteError : public std::runtime_error {
public:
    MediaWriteError(QString file, int errorNumber)
        : std::runtime_error("Could not write a media file")
        , path(std::move(file))
        , error(errorNumber)
    {
    }
    QString path;
    int error;
};

// SQLite gives null or an empty name for a memory or temporary database; those, and a missing
// connection, fall back to the manager's path.
QString databaseFile(const ClipboardRepository& repository)
{
    const char* name = repository.handle() ? sqlite3_db_filename(repository.handle(), "main") : nullptr;
    return name && *name ? QString::fromUtf8(name) : DatabaseManager::shared().databasePath();
}

} // namespace

void HistoryWriteFailures::write(ClipboardRepository& repository, const ClipboardItem& item, const QByteArray* sealedText)
{
    // The row never names a file that is not on disk.
    if (item.imagePath) {
        if (const int error = FileStorage::writeHeldFile(*item.imagePath))
            throw MediaWriteError(*item.imagePath, error);
    }
    repository.insert(item, sealedText);
}

void HistoryWriteFailures::failed(const QUuid& id, const std::exception& error, const ClipboardRepository& repository)
{
    // Recorded even when the episode was already told, because endIfSettled() waits for this id
    // too.
    m_failed.insert(id);
    if (m_reported)
        return;
    const auto* media = dynamic_cast<const MediaWriteError*>(&error);
    const QString cause = media ? FailureCause::ofErrno(media->error) : FailureCause::of(error);
    const QString file = media ? media->path : databaseFile(repository);
    // A media error is a file problem, so it counts neither as database damage nor as a lock and
    // is told at once.
    tellUnlessWaiting(file, cause, !media && FailureCause::isDamage(error), !media && FailureCause::isBusy(error));
}

void HistoryWriteFailures::sweepFailed(const QString& cause, int engineCode, const ClipboardRepository& repository)
{
    m_sweepFailing = true;
    if (m_reported)
        return;
    tellUnlessWaiting(databaseFile(repository), cause, FailureCause::isDamage(engineCode),
                      FailureCause::isBusy(engineCode));
}

void HistoryWriteFailures::tellUnlessWaiting(const QString& file, const QString& cause, bool damage, bool busy)
{
    // Begun before the early returns, so a quiet failure still starts the clock. No timer runs
    // here: with a grace of 10000 ms, lock failures at 0 s and 4 s stay untold, and one at 12 s is
    // reported.
    begin(file, cause);
    if (damage && !m_damageRuledOut)
        return; // being checked
    if (busy && std::chrono::milliseconds(m_since.elapsed()) < m_busyGrace)
        return;
    report(QStringLiteral("[Database] Cannot save the clipboard history to %1: %2; new copies are kept until it works again")
               .arg(file, cause),
           QStringLiteral("Clipboard history not saved"),
           QStringLiteral("Pastrelo cannot save your clipboard history: %1 (%2). New copies are kept and saved as soon "
                          "as it works again; if Pastrelo quits before then, they are lost.")
               .arg(cause, file));
}

void HistoryWriteFailures::unavailable(const QString& file, const QString& cause)
{
    if (m_reported)
        return;
    // No id joins m_failed, so available() alone can end this episode if no copy or sweep fails
    // meanwhile.
    begin(file, cause);
    report(QStringLiteral("[Database] Cannot open the clipboard history %1: %2; new copies are kept until it opens")
               .arg(file, cause),
           QStringLiteral("Clipboard history not opened"),
           QStringLiteral("Pastrelo cannot open your clipboard history: %1 (%2). New copies are kept and saved once it "
                          "opens; Pastrelo tries again every few seconds. If it quits before then, they are lost.")
               .arg(cause, file));
}

void HistoryWriteFailures::begin(const QString& file, const QString& cause)
{
    // The clock keeps the first failure's time; cause and file follow later ones until the report,
    // after which the callers return early.
    if (!m_inEpisode) {
        m_inEpisode = true;
        m_since.start();
    }
    m_cause = cause;
    m_file = file;
}

void HistoryWriteFailures::removalFailed(const QString& cause, const ClipboardRepository& repository)
{
    if (m_removalTold)
        return;
    m_removalTold = true;
    const QString file = databaseFile(repository);
    SystemLog::log(QStringLiteral("[Database] Cannot delete from the clipboard history %1: %2; the items are kept")
                       .arg(file, cause));
    UserNotice::show(QStringLiteral("Clipboard history not changed"),
                     QStringLiteral("Pastrelo could not delete from your clipboard history: %1 (%2). The items are "
                                    "still there, as they will be after a restart; try again later.")
                         .arg(cause, file));
}

void HistoryWriteFailures::report(const QString& logLine, const QString& title, const QString& message)
{
    m_reported = true;
    SystemLog::log(logLine);
    UserNotice::show(title, message);
}

void HistoryWriteFailures::written(const QUuid& id)
{
    m_failed.remove(id);
    endIfSettled();
}

void HistoryWriteFailures::available()
{
    endIfSettled();
}

void HistoryWriteFailures::removalWritten()
{
    m_removalTold = false;
    if (std::exchange(m_sweepFailing, false))
        endIfSettled();
}

void HistoryWriteFailures::endIfSettled()
{
    if (!m_inEpisode || !m_failed.isEmpty() || m_sweepFailing)
        return;
    m_inEpisode = false;
    m_cause.clear();
    // A ruling on damage holds for one episode; in the next, suspected damage is held back for a
    // check again.
    m_damageRuledOut = false;
    // m_file outlives the episode for this line, which is skipped when nothing was told, as for a
    // lock that let go within the grace.
    if (std::exchange(m_reported, false))
        SystemLog::log(QStringLiteral("[Database] Saving the clipboard history to %1 works again").arg(m_file));
}

} // namespace pastrelo
