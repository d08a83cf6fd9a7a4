// Loading the history: in one go, or in the background with the newest rows shown first while
// the changes made meanwhile wait for the rest.

#include "ClipboardStore.h"
#include "ClipboardStoreLoader.h"

#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseRecovery.h"
#include "Core/Database/FailureCause.h"
#include "Core/Security/EncryptionService.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace pastrelo {
namespace {

// Room before the first row: the next copy goes on top without the main thread moving every item
// to a larger list (some 100 ms at 100,000 items).
void leaveRoomOnTop(QList<ClipboardItem>& items)
{
    if (items.isEmpty())
        return;
    items.prepend(ClipboardItem(items.first()));
    items.removeFirst();
}

} // namespace

ClipboardStore::Loader::~Loader()
{
    cancel();
    join();
}

void ClipboardStore::Loader::cancel()
{
    QMutexLocker locker(&lock);
    cancelled = true;
    if (db)
        sqlite3_interrupt(db);
}

bool ClipboardStore::Loader::isCancelled()
{
    QMutexLocker locker(&lock);
    return cancelled;
}

void ClipboardStore::Loader::join()
{
    if (thread.joinable())
        thread.join();
}

void ClipboardStore::Loader::run(const QByteArray& path, EncryptionService* encryption, int firstRows,
                                 qsizetype rowsPerPart, ClipboardStore* store)
{
    qsizetype newestCount = 0;
    sqlite3* connection = nullptr;
    std::optional<QList<ClipboardItem>> read;
    ClipboardRepository::FetchReport unread;
    QString failure;
    std::optional<QString> damaged;
    if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        failure = QStringLiteral("Could not open the database a second time: ")
            + QString::fromUtf8(connection ? sqlite3_errmsg(connection) : "out of memory");
    } else {
        bool proceed = false;
        {
            QMutexLocker locker(&lock);
            proceed = !cancelled;
            if (proceed)
                db = connection;
        }
        if (proceed) {
            sqlite3_busy_timeout(connection, 5000);
            try {
                // The key was looked up on the main thread before this started: the keyring
                // is not asked from here.
                constexpr auto lookup = ClipboardRepository::KeyLookup::cachedOnly;
                ClipboardRepository repository(connection, encryption);
                // The main thread builds the first window meanwhile: helpers of this read
                // would take its processors (measured: the window some 30 ms later).
                repository.setFetchHelpers(0);
                int rowsRead = 0;
                ClipboardRepository::FetchReport newestUnread;
                QList<ClipboardItem> newestRows = repository.fetchNewest(firstRows, &rowsRead, &newestUnread, lookup);
                {
                    QMutexLocker locker(&lock);
                    newest = newestRows;
                    newestReport = newestUnread;
                    newestCount = newestRows.size();
                    progressed.wakeAll();
                }
                QMetaObject::invokeMethod(store, [store] { store->showNewestRows(); }, Qt::QueuedConnection);
                if (rowsRead < firstRows) { // that was all of it
                    read = std::move(newestRows);
                    unread = std::move(newestUnread);
                } else {
                    read = repository.fetchAll(&unread, lookup);
                }
            } catch (const std::exception& thrown) {
                failure = QString::fromUtf8(thrown.what());
                // Only a read the engine broke off for damage is worth the whole-file check.
                const auto* engine = dynamic_cast<const DatabaseError*>(&thrown);
                if (engine && FailureCause::isDamage(engine->engineCode()))
                    damaged = DatabaseRecovery::quickCheckProblem(connection);
            }
            QMutexLocker locker(&lock);
            db = nullptr;
        }
    }
    sqlite3_close(connection);
    // The look-ups of a long history take the main thread long; built here, they are swapped in.
    std::optional<Indexes> built;
    std::vector<QList<ClipboardItem>> parts;
    if (read && !isCancelled()) {
        built = indexesOf(*read);
        leaveRoomOnTop(*read);
        // The rows below the newest ones reach the views a part at a time: taking a long history
        // in at once held the main thread for a tenth of a second. The list keeps its room.
        if (newestCount > 0 && read->size() > newestCount) {
            for (qsizetype first = newestCount; first < read->size(); first += rowsPerPart) {
                const qsizetype end = std::min(read->size(), first + rowsPerPart);
                QList<ClipboardItem>& part = parts.emplace_back();
                part.reserve(end - first);
                for (qsizetype row = first; row < end; ++row)
                    part.append(std::move((*read)[row]));
            }
            read->erase(read->begin() + newestCount, read->end());
        }
    }
    {
        QMutexLocker locker(&lock);
        items = std::move(read);
        rest = std::move(parts);
        indexes = std::move(built);
        report = std::move(unread);
        error = failure;
        damage = std::move(damaged);
        done = true;
        progressed.wakeAll();
    }
    QMetaObject::invokeMethod(store, [store] { store->finishBackgroundLoad(); }, Qt::QueuedConnection);
}

ClipboardStore::~ClipboardStore()
{
    m_damageCheck.reset();
    waitForRemoval(); // its outcome and the changes waiting for it reach the database
    if (m_loader && !m_deferred.empty()) {
        // Copies made while the history was loading still have to reach the database.
        m_loader->join();
        finishBackgroundLoadNow();
        waitForRemoval(); // one that waited for the load
    }
    m_loader.reset();
}

void ClipboardStore::reloadFromDatabase()
{
    waitForRemoval(); // or the read would see rows the list has lost
    const bool wasLoading = isLoading();
    m_loader.reset(); // superseded
    loadFromDatabase();
    if (wasLoading) {
        applyDeferred();
        reportLoadingFinished();
    }
}

void ClipboardStore::loadFromDatabaseInBackground(int firstRows)
{
    waitForRemoval();
    m_loader.reset(); // a load still running is superseded; its deferred changes stay queued
    sqlite3* db = m_repository.handle();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file || firstRows < 1) {
        // No file to open twice (a memory database, or no connection): the plain load.
        loadFromDatabase();
        applyDeferred();
        reportLoadingFinished();
        return;
    }
    // The keyring is asked here, on the main thread, as everywhere else; the worker takes the key
    // as it is then, and one that comes later is looked at when the load is done.
    (void)m_repository.encryption().keyAvailable();
    m_loader = std::make_unique<Loader>();
    m_loader->thread = std::thread(
        [loader = m_loader.get(), path = QByteArray(file), encryption = &m_repository.encryption(), firstRows,
         rowsPerPart = m_rowsPerLoadStep, this] { loader->run(path, encryption, firstRows, rowsPerPart, this); });
    if (!m_reportedLoading) {
        m_reportedLoading = true;
        Q_EMIT loadingChanged();
    }
}

void ClipboardStore::showNewestRowsWithin(std::chrono::milliseconds wait)
{
    if (!m_loader || m_loader->newestShown)
        return;
    {
        QMutexLocker locker(&m_loader->lock);
        const QDeadlineTimer deadline(wait);
        while (!m_loader->newest && !m_loader->done) {
            if (!m_loader->progressed.wait(&m_loader->lock, deadline))
                break;
        }
    }
    showNewestRows();
}

void ClipboardStore::showNewestRows()
{
    if (!m_loader)
        return;
    std::optional<QList<ClipboardItem>> newest;
    ClipboardRepository::FetchReport report;
    {
        QMutexLocker locker(&m_loader->lock);
        if (!m_loader->newest)
            return; // shown already: the notice of a load that was superseded came first
        newest.swap(m_loader->newest);
        report = std::move(m_loader->newestReport);
    }
    m_loader->newestShown = true;
    m_lockedIds = std::move(report.locked);
    replaceAll(withPendingOnTop(std::move(*newest)));
    // The rows locked so far are watched for already; those further down join them at the end.
    updateKeyWatch();
}

void ClipboardStore::finishBackgroundLoad()
{
    if (!m_loader || m_loader->appending)
        return; // an append in parts ends by itself
    std::optional<QList<ClipboardItem>> all;
    std::vector<QList<ClipboardItem>> rest;
    ClipboardRepository::FetchReport report;
    QString error;
    std::optional<QString> damage;
    std::optional<Indexes> indexes;
    {
        QMutexLocker locker(&m_loader->lock);
        if (!m_loader->done)
            return; // the notice of a load that was superseded
        all = std::move(m_loader->items);
        rest = std::move(m_loader->rest);
        indexes = std::move(m_loader->indexes);
        report = std::move(m_loader->report);
        error = m_loader->error;
        damage = std::move(m_loader->damage);
    }
    const bool newestShown = m_loader->newestShown;
    const auto joinRest = [&all, &rest] {
        for (QList<ClipboardItem>& part : rest)
            all->append(std::move(part));
        rest.clear();
    };

    if (!all) {
        m_loader.reset();
        if (!newestShown) {
            // Nothing of the history came from the worker (a second connection could not be
            // opened, say): it is read here instead, and that load reports its own failure.
            loadFromDatabase();
        } else {
            // The newest rows stay listed; the rest could not be read.
            SystemLog::print(QStringLiteral("Failed to load from database: ") + error);
        }
        endBackgroundLoad(damage);
        return;
    }
    // The worker read every row, the newest ones again: its account of the locked ones holds.
    m_lockedIds = std::move(report.locked);
    tellUnreadable(report.unreadable);
    // Copies waiting on top make another list than the one the worker indexed.
    if (!m_pendingIds.isEmpty()) {
        indexes.reset();
        joinRest();
    }
    all = withPendingOnTop(std::move(*all));
    // Nothing changed the list since the newest rows came (changes wait): the full list starts
    // with them, and the rest is appended below them.
    const qsizetype shown = m_items.size();
    if (all->size() < shown)
        joinRest();
    bool continues = all->size() >= shown;
    for (qsizetype row = 0; continues && row < shown; ++row)
        continues = all->at(row).id == m_items.at(row).id;
    if (!continues) {
        joinRest();
        m_loader.reset();
        replaceAll(std::move(*all));
        endBackgroundLoad(damage);
        return;
    }
    if (rest.empty())
        m_loader.reset();
    if (all->size() > shown || !rest.empty()) {
        const bool inserts = all->size() > shown;
        if (inserts)
            m_model.beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(all->size() - 1));
        // The rows shown are the same items read again: the worker's list, which has room for
        // the whole history, is taken rather than copied, so two lists of it never exist at once.
        m_items = std::move(*all);
        all.reset();
        // For the whole history: rowOf() leaves out the rows still to come.
        if (indexes)
            takeIndexes(std::move(*indexes));
        else
            rebuildIndexes();
        if (inserts)
            m_model.endInsertRows();
    }
    if (!rest.empty()) {
        m_loader->rest = std::move(rest);
        m_loader->damage = std::move(damage);
        m_loader->appending = true;
        appendLoadedPart();
        return;
    }
    if (m_order.size() != m_items.size())
        replaceAll(QList<ClipboardItem>(m_items)); // one id on two rows
    else if (shown != m_items.size())
        Q_EMIT itemsChanged();
    endBackgroundLoad(damage);
}

void ClipboardStore::appendLoadedPart()
{
    Loader* loader = m_loader.get();
    if (!loader || !loader->appending)
        return;
    if (loader->nextPart < loader->rest.size()) {
        QList<ClipboardItem> part = std::move(loader->rest[loader->nextPart++]);
        const qsizetype first = m_items.size();
        m_model.beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + part.size() - 1));
        m_items.append(std::move(part));
        m_model.endInsertRows();
        if (m_loader.get() != loader)
            return; // superseded by a receiver of the rows
    }
    if (loader->nextPart < loader->rest.size()) {
        // The next part after the events waiting: input, painting and timers come between.
        QMetaObject::invokeMethod(this, &ClipboardStore::appendLoadedPart, Qt::QueuedConnection);
        return;
    }
    const std::optional<QString> damage = std::move(loader->damage);
    m_loader.reset();
    if (m_order.size() != m_items.size())
        replaceAll(QList<ClipboardItem>(m_items)); // one id on two rows
    else
        Q_EMIT itemsChanged();
    endBackgroundLoad(damage);
}

void ClipboardStore::finishBackgroundLoadNow()
{
    finishBackgroundLoad();
    while (m_loader && m_loader->appending)
        appendLoadedPart();
}

void ClipboardStore::endBackgroundLoad(const std::optional<QString>& damage)
{
    // Its receiver puts a new file in place and reads it: the copies waiting go there.
    if (damage)
        Q_EMIT historyDamaged(*damage);
    // The key may have come while the rest was read (the watcher's notice was left to this).
    resumeWaiting();
    applyDeferred();
    reportLoadingFinished();
}

void ClipboardStore::reportLoadingFinished()
{
    if (m_reportedLoading) {
        m_reportedLoading = false;
        Q_EMIT loadingChanged();
    }
    Q_EMIT loadingFinished();
}

bool ClipboardStore::deferWhileLoading(std::function<void()> change)
{
    if (!m_loader && !m_removal && !m_rowWrite)
        return false;
    m_deferred.push_back(std::move(change));
    return true;
}

void ClipboardStore::applyDeferred()
{
    std::vector<std::function<void()>> deferred;
    deferred.swap(m_deferred);
    m_deferredSweeps = 0;
    for (const std::function<void()>& change : deferred)
        change();
}

void ClipboardStore::loadFromDatabase()
{
    QList<ClipboardItem> loaded;
    ClipboardRepository::FetchReport report;
    try {
        loaded = m_repository.fetchAll(&report);
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Failed to load from database: "), error);
        return;
    }
    m_lockedIds = std::move(report.locked);
    tellUnreadable(report.unreadable);
    QList<ClipboardItem> items = withPendingOnTop(std::move(loaded));
    leaveRoomOnTop(items);
    replaceAll(std::move(items));
    updateKeyWatch();
}

void ClipboardStore::tellUnreadable(qsizetype rows)
{
    if (rows <= m_toldUnreadable)
        return;
    m_toldUnreadable = rows;
    // They stay in the database as they are: the key they were sealed under may come back.
    const QString where = m_repository.encryption().keyLocation();
    const QString count = rows == 1 ? QStringLiteral("1 item of your history cannot be read")
                                    : QStringLiteral("%1 items of your history cannot be read").arg(rows);
    if (m_repository.encryption().replacedLostIdentifier()) {
        SystemLog::log(QStringLiteral("[ClipboardStore] %1: the key they were sealed under is missing from %2; they "
                                      "stay in the database").arg(count, where));
        UserNotice::show(QStringLiteral("Earlier history cannot be read"),
                         QStringLiteral("The key of your earlier history is missing from %1, so %2. New copies are "
                                        "saved under a new key kept there. Pastrelo keeps the earlier items as they "
                                        "are and does not delete them.")
                             .arg(where, count));
        return;
    }
    SystemLog::log(QStringLiteral("[ClipboardStore] %1 with this installation's key (looked for in %2); they stay in "
                                  "the database").arg(count, where));
    UserNotice::show(QStringLiteral("Some of your history cannot be read"),
                     QStringLiteral("%1 with this installation's key. The key is looked for in %2. Pastrelo keeps "
                                    "these items as they are and does not delete them.")
                         .arg(count, where));
}

} // namespace pastrelo
