#include "ClipboardStore.h"

#include "ClipboardReader.h"
#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseRecovery.h"
#include "Core/Database/FailureCause.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/MediaSweeper.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QMutex>
#include <QWaitCondition>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace pastrelo {

// Reads the history on a thread of its own, over its own read-only connection (the database is
// in WAL mode, so the main connection's writes never wait for it): first the newest rows, handed
// to the store at once, then the whole list, handed over when it is all in.
struct ClipboardStore::Loader {
    QMutex lock;
    QWaitCondition progressed; // the newest rows are there, or the worker has ended
    sqlite3* db = nullptr; // the worker's connection while it reads, for cancel()
    bool cancelled = false;
    std::optional<QList<ClipboardItem>> newest; // until the store takes them
    ClipboardRepository::FetchReport newestReport;
    bool newestShown = false;                   // main thread only
    bool done = false;
    std::optional<QList<ClipboardItem>> items;
    ClipboardRepository::FetchReport report;
    QString error;
    std::optional<QString> damage; // what quick_check found after a failed read
    std::thread thread;

    ~Loader()
    {
        cancel();
        join();
    }

    void cancel()
    {
        QMutexLocker locker(&lock);
        cancelled = true;
        if (db)
            sqlite3_interrupt(db);
    }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    void run(const QByteArray& path, EncryptionService* encryption, int firstRows, ClipboardStore* store)
    {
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
        {
            QMutexLocker locker(&lock);
            items = std::move(read);
            report = std::move(unread);
            error = failure;
            damage = std::move(damaged);
            done = true;
            progressed.wakeAll();
        }
        QMetaObject::invokeMethod(store, [store] { store->finishBackgroundLoad(); }, Qt::QueuedConnection);
    }
};

ClipboardStore::ClipboardStore(QObject* parent)
    : ClipboardStore(ClipboardRepository(), parent)
{
}

ClipboardStore::ClipboardStore(ClipboardRepository repository, QObject* parent)
    : QObject(parent), m_repository(repository), m_clock([] { return QDateTime::currentDateTime(); }),
      m_model(*this, this), m_keyWatcher(m_repository.encryption())
{
    connect(&m_keyWatcher, &EncryptionKeyWatcher::keyAvailable, this, &ClipboardStore::keyBecameAvailable);
    // Someone opening the panel may just have unlocked the keyring.
    NotificationCenter::defaultCenter().addObserver(Notifications::windowWillOpen, this,
                                                    [this](const Notification&) { retryLockedItems(); });
    // Before the database is open there is nothing to load and nothing has failed.
    if (m_repository.hasConnection())
        loadFromDatabase();
}

void ClipboardStore::retryLockedItems()
{
    m_keyWatcher.retryNow();
}

void ClipboardStore::setKeyRetryInterval(std::chrono::milliseconds interval)
{
    m_keyWatcher.setInterval(interval);
}

ClipboardStore::~ClipboardStore()
{
    waitForRemoval(); // its outcome and the changes waiting for it reach the database
    if (m_loader && !m_deferred.empty()) {
        // Copies made while the history was loading still have to reach the database.
        m_loader->join();
        finishBackgroundLoad();
        waitForRemoval(); // one that waited for the load
    }
    m_loader.reset();
}

void ClipboardStore::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

void ClipboardStore::printFailure(const QString& what, const std::exception& error)
{
    SystemLog::print(what + QString::fromUtf8(error.what()));
}

const ClipboardItem* ClipboardStore::item(const QUuid& id) const
{
    const std::optional<qsizetype> row = m_order.rowOf(id);
    return row ? &m_items.at(*row) : nullptr;
}

QSet<QString> ClipboardStore::mediaFileNames() const
{
    QSet<QString> names;
    for (const ClipboardItem& item : m_items) {
        for (const std::optional<QString>* path : {&item.imagePath, &item.filePath}) {
            if (*path)
                names.insert(MediaSweeper::mediaName(**path));
        }
    }
    return names;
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
        [loader = m_loader.get(), path = QByteArray(file), encryption = &m_repository.encryption(), firstRows, this] {
            loader->run(path, encryption, firstRows, this);
        });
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
    if (!m_loader)
        return;
    std::optional<QList<ClipboardItem>> all;
    ClipboardRepository::FetchReport report;
    QString error;
    std::optional<QString> damage;
    {
        QMutexLocker locker(&m_loader->lock);
        if (!m_loader->done)
            return; // the notice of a load that was superseded
        all = std::move(m_loader->items);
        report = std::move(m_loader->report);
        error = m_loader->error;
        damage = std::move(m_loader->damage);
    }
    const bool newestShown = m_loader->newestShown;
    m_loader.reset();

    if (!all && !newestShown) {
        // Nothing of the history came from the worker (a second connection could not be opened,
        // say): it is read here instead, and that load reports its own failure.
        loadFromDatabase();
    } else if (!all) {
        // The newest rows stay listed; the rest could not be read.
        SystemLog::print(QStringLiteral("Failed to load from database: ") + error);
    } else {
        // The worker read every row, the newest ones again: its account of the locked ones holds.
        m_lockedIds = std::move(report.locked);
        all = withPendingOnTop(std::move(*all));
        // Nothing changed the list since the newest rows came (changes wait): the full list
        // starts with them, and the rest is appended below them.
        const qsizetype shown = m_items.size();
        bool continues = all->size() >= shown;
        for (qsizetype row = 0; continues && row < shown; ++row)
            continues = all->at(row).id == m_items.at(row).id;
        if (!continues) {
            replaceAll(std::move(*all));
        } else if (all->size() > shown) {
            m_model.beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(all->size() - 1));
            // The rows shown are the same items read again: the worker's list is taken whole
            // rather than copied below them, so two lists of the history never exist at once.
            m_items = std::move(*all);
            all.reset();
            rebuildIndexes();
            m_model.endInsertRows();
            if (m_order.size() != m_items.size())
                replaceAll(QList<ClipboardItem>(m_items)); // one id on two rows
            else
                Q_EMIT itemsChanged();
        }
    }
    // Its receiver puts a new file in place and reads it: the copies waiting go there.
    if (damage)
        Q_EMIT historyDamaged(*damage);
    // The key may have come while the rest was read (the watcher's notice was left to this).
    if (isWaitingForKey() && m_repository.encryption().hasKey())
        keyBecameAvailable();
    updateKeyWatch();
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
    if (!m_loader && !m_removal)
        return false;
    m_deferred.push_back(std::move(change));
    return true;
}

void ClipboardStore::applyDeferred()
{
    std::vector<std::function<void()>> deferred;
    deferred.swap(m_deferred);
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
    replaceAll(withPendingOnTop(std::move(loaded)));
    updateKeyWatch();
}

// Copies not written yet are only in the list: they stay, on top, as they are.
QList<ClipboardItem> ClipboardStore::withPendingOnTop(QList<ClipboardItem> loaded) const
{
    if (m_pendingIds.isEmpty())
        return loaded;
    QList<ClipboardItem> merged;
    merged.reserve(m_pendingIds.size() + loaded.size());
    for (const ClipboardItem& item : std::as_const(m_items)) {
        if (m_pendingIds.contains(item.id))
            merged.append(item);
    }
    for (ClipboardItem& item : loaded) {
        if (!m_pendingIds.contains(item.id))
            merged.append(std::move(item));
    }
    return merged;
}

void ClipboardStore::updateKeyWatch()
{
    if (isWaitingForKey())
        m_keyWatcher.start();
    else
        m_keyWatcher.stop();
    if (lockedItemCount() != m_reportedLocked || pendingItemCount() != m_reportedPending) {
        m_reportedLocked = lockedItemCount();
        m_reportedPending = pendingItemCount();
        Q_EMIT lockedItemsChanged();
    }
}

// Without the key neither the text nor the content hash can be made: the item waits in memory.
// So does one whose write fails, until a later round.
void ClipboardStore::writeThrough(const ClipboardItem& item, const QString& failureText)
{
    if ((m_pendingIds.contains(item.id) && !item.contentHash) || !m_repository.encryption().keyAvailable()) {
        m_pendingIds.insert(item.id);
        updateKeyWatch();
        return;
    }
    try {
        HistoryWriteFailures::write(m_repository, item);
    } catch (const std::exception& error) {
        printFailure(failureText, error);
        m_pendingIds.insert(item.id);
        m_writeFailures.failed(item.id, error, m_repository);
        updateKeyWatch();
        return;
    }
    m_writeFailures.written(item.id);
    if (m_pendingIds.remove(item.id))
        updateKeyWatch();
}

void ClipboardStore::writePendingNow()
{
    if (!m_pendingIds.isEmpty() && !isLoading() && m_repository.encryption().hasKey())
        keyBecameAvailable();
}

void ClipboardStore::keyBecameAvailable()
{
    // Half a history is no place to merge into: the end of the load looks for the key again.
    // Nor is the main connection free for writes while a removal is written: the next round is.
    if (isLoading() || m_removal)
        return;
    if (!m_lockedIds.isEmpty()) {
        ClipboardRepository::FetchReport report;
        QList<ClipboardItem> unlocked;
        try {
            unlocked = m_repository.fetchItems(m_lockedIds, &report);
        } catch (const std::exception& error) {
            printFailure(QStringLiteral("Failed to load from database: "), error);
            updateKeyWatch(); // tried again at the next round
            return;
        }
        // Rows that do not open even with the key stay in the database, unlisted.
        m_lockedIds = std::move(report.locked);
        insertUnlocked(std::move(unlocked));
    }
    flushPending();
    updateKeyWatch();
}

// Rows come newest first, as the list is: each goes where its update time puts it.
void ClipboardStore::insertUnlocked(QList<ClipboardItem> rows)
{
    rows.removeIf([this](const ClipboardItem& row) { return m_order.contains(row.id); });
    if (rows.isEmpty())
        return;
    // Runs of rows that land together: (row of the run's first in the final list, the run).
    QList<std::pair<qsizetype, QList<ClipboardItem>>> runs;
    qsizetype listedBefore = 0;
    qsizetype lastListedBefore = -1;
    qsizetype placed = 0;
    for (ClipboardItem& row : rows) {
        while (listedBefore < m_items.size() && m_items.at(listedBefore).updatedAt >= row.updatedAt)
            ++listedBefore;
        if (listedBefore == lastListedBefore)
            runs.last().second.append(std::move(row));
        else
            runs.append({listedBefore + placed, {std::move(row)}});
        lastListedBefore = listedBefore;
        ++placed;
    }

    // Few runs are told to the views as inserts; scattered rows (a whole history locked between
    // pictures) as one reset.
    constexpr qsizetype kMaxRuns = 64;
    if (runs.size() > kMaxRuns) {
        QList<ClipboardItem> next;
        next.reserve(m_items.size() + rows.size());
        qsizetype taken = 0;
        for (auto& [first, run] : runs) {
            while (next.size() < first)
                next.append(std::move(m_items[taken++]));
            for (ClipboardItem& row : run)
                next.append(std::move(row));
        }
        while (taken < m_items.size())
            next.append(std::move(m_items[taken++]));
        m_model.beginResetModel();
        m_items = std::move(next);
        rebuildIndexes();
        m_model.endResetModel();
    } else {
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const qsizetype first = runs.at(r).first;
            const qsizetype count = runs.at(r).second.size();
            m_model.beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count - 1));
            // Only run r is still outside the list: the earlier ones were moved in already.
            QList<ClipboardItem> next;
            next.reserve(m_items.size() + count);
            for (qsizetype i = 0; i < first; ++i)
                next.append(std::move(m_items[i]));
            for (ClipboardItem& row : runs[r].second)
                next.append(std::move(row));
            for (qsizetype i = first; i < m_items.size(); ++i)
                next.append(std::move(m_items[i]));
            m_items = std::move(next);
            m_model.endInsertRows();
        }
        rebuildIndexes();
    }
    Q_EMIT itemsChanged();
}

void ClipboardStore::replaceAll(QList<ClipboardItem> items)
{
    m_model.beginResetModel();
    m_items = std::move(items);
    rebuildIndexes();
    if (m_order.size() != m_items.size()) {
        // One id on two rows (its text in both letter cases): keep the more recent one only.
        QSet<QUuid> seen;
        QList<ClipboardItem> unique;
        for (ClipboardItem& item : m_items) {
            if (!seen.contains(item.id)) {
                seen.insert(item.id);
                unique.append(std::move(item));
            }
        }
        m_items = std::move(unique);
        rebuildIndexes();
    }
    m_model.endResetModel();
    Q_EMIT itemsChanged();
}

// Oldest first, as they were copied: each gets its content hash, merges into an item already
// listed with the same content as any copy does, and is written.
void ClipboardStore::flushPending()
{
    if (m_pendingIds.isEmpty())
        return;
    QList<QUuid> ids;
    for (qsizetype row = m_items.size() - 1; row >= 0; --row) {
        if (m_pendingIds.contains(m_items.at(row).id))
            ids.append(m_items.at(row).id);
    }
    m_pendingIds.clear();
    EncryptionService& encryption = m_repository.encryption();
    const auto rowOf = [this](const QUuid& id) -> std::optional<qsizetype> {
        // The order index is rebuilt once at the end; the pending items sit near the top.
        for (qsizetype row = 0; row < m_items.size(); ++row) {
            if (m_items.at(row).id == id)
                return row;
        }
        return std::nullopt;
    };
    bool moved = false;
    for (const QUuid& id : std::as_const(ids)) {
        std::optional<qsizetype> row = rowOf(id);
        if (!row)
            continue;
        if (!m_items.at(*row).contentHash) {
            const std::optional<QByteArray> input = ClipboardReader::contentHashInput(m_items.at(*row));
            if (const std::optional<QString> hash = input ? encryption.keyedContentHash(*input) : std::nullopt) {
                const ContentHash contentHash(*hash);
                std::optional<qsizetype> existing;
                m_idsByHash.forEachCandidate(contentHash, [&](const QUuid& other) {
                    const std::optional<qsizetype> otherRow = other == id ? std::nullopt : rowOf(other);
                    if (otherRow && m_items.at(*otherRow).contentHash == contentHash && (!existing || *otherRow < *existing))
                        existing = otherRow;
                });
                if (existing) {
                    row = mergePending(*row, *existing);
                    m_writeFailures.forget(id);
                    moved = true;
                } else {
                    m_items[*row].contentHash = hash;
                    m_idsByHash.insert(*hash, id);
                    const QModelIndex index = m_model.index(static_cast<int>(*row));
                    Q_EMIT m_model.dataChanged(index, index, {ClipboardItemModel::ContentHashRole, ClipboardItemModel::ItemRole});
                }
            }
        }
        const ClipboardItem& written = m_items.at(*row);
        try {
            HistoryWriteFailures::write(m_repository, written);
            m_writeFailures.written(written.id);
        } catch (const std::exception& error) {
            // Kept for the next round; the episode's one line says why.
            m_pendingIds.insert(written.id);
            m_writeFailures.failed(written.id, error, m_repository);
        }
    }
    if (moved)
        rebuildIndexes();
    Q_EMIT itemsChanged();
}

// A copy made while the key was missing turns out to repeat an item already listed: that item
// takes the copy's place and time, as a repeated copy moves an item up; the copy is dropped.
// A pin or star given to the copy meanwhile is kept. Returns the kept item's row.
qsizetype ClipboardStore::mergePending(qsizetype pendingRow, qsizetype existingRow)
{
    const ClipboardItem dropped = m_items.at(pendingRow);
    m_model.beginRemoveRows(QModelIndex(), static_cast<int>(pendingRow), static_cast<int>(pendingRow));
    m_items.removeAt(pendingRow);
    m_model.endRemoveRows();
    m_sweepable.erase({dropped.createdAt.toMSecsSinceEpoch(), dropped.id});

    const qsizetype from = existingRow > pendingRow ? existingRow - 1 : existingRow;
    const qsizetype to = existingRow > pendingRow ? pendingRow : pendingRow - 1;
    if (from != to) {
        m_model.beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(),
                              static_cast<int>(to > from ? to + 1 : to));
        m_items.move(from, to);
        m_model.endMoveRows();
    }
    ClipboardItem& kept = m_items[to];
    const bool wasSpared = isSpared(kept);
    kept.updatedAt = std::max(kept.updatedAt, dropped.updatedAt);
    kept.isPinned = kept.isPinned || dropped.isPinned;
    kept.isFavorite = kept.isFavorite || dropped.isFavorite;
    if (!wasSpared && isSpared(kept))
        m_sweepable.erase({kept.createdAt.toMSecsSinceEpoch(), kept.id});
    const QModelIndex index = m_model.index(static_cast<int>(to));
    Q_EMIT m_model.dataChanged(index, index,
                               {ClipboardItemModel::UpdatedAtRole, ClipboardItemModel::IsPinnedRole,
                                ClipboardItemModel::IsFavoriteRole, ClipboardItemModel::ItemRole});
    dropUnusedImage(dropped, kept);
    return to;
}

void ClipboardStore::rebuildIndexes()
{
    QList<QUuid> ids;
    ids.reserve(m_items.size());
    m_idsByHash.clear();
    m_idsByHash.reserve(m_items.size());
    std::vector<SweepQueue::Entry> sweepable;
    sweepable.reserve(static_cast<size_t>(m_items.size()));
    for (const ClipboardItem& item : std::as_const(m_items)) {
        ids.append(item.id);
        if (item.contentHash)
            m_idsByHash.insert(*item.contentHash, item.id);
        if (!isSpared(item))
            sweepable.emplace_back(item.createdAt.toMSecsSinceEpoch(), item.id);
    }
    m_sweepable.assign(std::move(sweepable));
    m_order.rebuild(ids);
}

void ClipboardStore::indexInsert(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.insert(*item.contentHash, item.id);
    if (!isSpared(item))
        m_sweepable.insert({item.createdAt.toMSecsSinceEpoch(), item.id});
}

void ClipboardStore::indexRemove(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.remove(*item.contentHash, item.id);
    m_sweepable.erase({item.createdAt.toMSecsSinceEpoch(), item.id});
}

std::optional<qsizetype> ClipboardStore::firstRowWithHash(const ContentHash& hash) const
{
    std::optional<qsizetype> first;
    m_idsByHash.forEachCandidate(hash, [&](const QUuid& id) {
        const std::optional<qsizetype> row = m_order.rowOf(id);
        if (row && m_items.at(*row).contentHash == hash && (!first || *row < *first))
            first = row;
    });
    return first;
}

void ClipboardStore::moveToTop(qsizetype row)
{
    const QUuid id = m_items.at(row).id;
    if (row > 0) {
        m_model.beginMoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row), QModelIndex(), 0);
        // One move-assignment per row above it; QList::move swaps, about three times the work.
        ClipboardItem* items = m_items.data();
        ClipboardItem moving = std::move(items[row]);
        std::move_backward(items, items + row, items + row + 1);
        items[0] = std::move(moving);
        m_order.placeOnTop(id);
        m_model.endMoveRows();
    } else {
        m_order.placeOnTop(id);
    }
}

void ClipboardStore::add(const ClipboardItem& newItem)
{
    if (deferWhileLoading([this, newItem] { add(newItem); }))
        return;
    // The key came by another way before the watcher saw it: the held-back rows join first, so the
    // new copy can merge with them.
    if (isWaitingForKey() && m_repository.encryption().hasKey())
        keyBecameAvailable();

    std::optional<qsizetype> existing;
    if (newItem.contentHash)
        existing = firstRowWithHash(*newItem.contentHash);
    // An id already listed is the same entry again, never a second row for it.
    if (!existing)
        existing = m_order.rowOf(newItem.id);

    if (existing) {
        moveToTop(*existing);
        ClipboardItem& kept = m_items.first();
        kept.updatedAt = m_clock();
        const QModelIndex top = m_model.index(0);
        Q_EMIT m_model.dataChanged(top, top, {ClipboardItemModel::UpdatedAtRole, ClipboardItemModel::ItemRole});
        Q_EMIT itemsChanged();
        dropUnusedImage(newItem, kept);
        writeThrough(kept, QStringLiteral("Failed to update item in DB: "));
        return;
    }

    m_model.beginInsertRows(QModelIndex(), 0, 0);
    m_items.prepend(newItem);
    m_order.placeOnTop(newItem.id);
    indexInsert(newItem);
    m_model.endInsertRows();
    Q_EMIT itemsChanged();
    writeThrough(newItem, QStringLiteral("Failed to insert item to DB: "));
}

// The reader saved the dropped copy's image already; nothing refers to that file any more.
void ClipboardStore::dropUnusedImage(const ClipboardItem& dropped, const ClipboardItem& kept)
{
    if (!dropped.imagePath || dropped.imagePath == kept.imagePath)
        return;
    const QString imagesFolder = FileStorage::imagesDirectory();
    if (imagesFolder.isEmpty())
        return;
    // Only files of our own media folder, never a path that merely came with an item.
    const QString path = QDir::cleanPath(*dropped.imagePath);
    if (path.startsWith(QDir::cleanPath(imagesFolder) + QLatin1Char('/')))
        FileStorage::deleteFile(path);
}

void ClipboardStore::removeRow(qsizetype row, const QString& failureText)
{
    const ClipboardItem item = m_items.at(row);
    if (item.imagePath)
        FileStorage::deleteFile(*item.imagePath);
    try {
        m_repository.deleteItem(item.id);
    } catch (const std::exception& error) {
        printFailure(failureText, error);
    }
    m_model.beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    m_items.removeAt(row);
    m_order.remove(item.id);
    indexRemove(item);
    m_model.endRemoveRows();
    Q_EMIT itemsChanged();
    m_writeFailures.forget(item.id);
    if (m_pendingIds.remove(item.id))
        updateKeyWatch();
}

void ClipboardStore::deleteItem(const QUuid& id)
{
    if (deferWhileLoading([this, id] { deleteItem(id); }))
        return;
    if (const std::optional<qsizetype> row = m_order.rowOf(id))
        removeRow(*row, QStringLiteral("Failed to delete item from DB: "));
}

void ClipboardStore::toggleFlag(const QUuid& id, bool ClipboardItem::*flag, int role)
{
    const std::optional<qsizetype> row = m_order.rowOf(id);
    if (!row)
        return;
    ClipboardItem& item = m_items[*row];
    const SweepQueue::Entry sweepKey{item.createdAt.toMSecsSinceEpoch(), item.id};
    item.*flag = !(item.*flag);
    if (isSpared(item))
        m_sweepable.erase(sweepKey);
    else
        m_sweepable.insert(sweepKey);
    const QModelIndex index = m_model.index(static_cast<int>(*row));
    // The card that shows the item takes it whole: it changes with every field.
    Q_EMIT m_model.dataChanged(index, index, {role, ClipboardItemModel::ItemRole});
    Q_EMIT itemsChanged();

    const bool value = item.*flag;
    try {
        if (flag == &ClipboardItem::isPinned)
            m_repository.updatePinned(id, value);
        else
            m_repository.updateFavorite(id, value);
    } catch (const std::exception& error) {
        printFailure(flag == &ClipboardItem::isPinned ? QStringLiteral("Failed to update pin in DB: ")
                                                      : QStringLiteral("Failed to update favorite in DB: "),
                     error);
    }
}

void ClipboardStore::togglePin(const QUuid& id)
{
    if (deferWhileLoading([this, id] { togglePin(id); }))
        return;
    toggleFlag(id, &ClipboardItem::isPinned, ClipboardItemModel::IsPinnedRole);
}

void ClipboardStore::toggleFavorite(const QUuid& id)
{
    if (deferWhileLoading([this, id] { toggleFavorite(id); }))
        return;
    toggleFlag(id, &ClipboardItem::isFavorite, ClipboardItemModel::IsFavoriteRole);
}

void ClipboardStore::clearAll()
{
    if (deferWhileLoading([this] { clearAll(); }))
        return;
    std::vector<qsizetype> rows;
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (!m_items.at(row).isPinned)
            rows.push_back(row);
    }
    removeAtOnce(std::move(rows), QStringLiteral("Failed to delete item from DB on clear: "));
}

void ClipboardStore::enforceLimit(int limit)
{
    if (deferWhileLoading([this, limit] { enforceLimit(limit); }))
        return;
    // A negative limit is a damaged setting, not a request to empty the history.
    if (limit < 0 || m_items.size() <= limit)
        return;
    qsizetype toRemove = m_items.size() - limit;
    // Items only in memory go last: every stored one is trimmed before a pending one.
    for (const bool pending : {false, true}) {
        for (qsizetype row = m_items.size() - 1; row >= 0 && toRemove > 0; --row) {
            if (isSpared(m_items.at(row)) || m_pendingIds.contains(m_items.at(row).id) != pending)
                continue;
            removeRow(row, QStringLiteral("Failed to delete item from DB on limit enforcement: "));
            --toRemove;
        }
    }
}

void ClipboardStore::enforceRetention(int hours)
{
    if (deferWhileLoading([this, hours] { enforceRetention(hours); }))
        return;
    if (hours < 1)
        return;
    const qint64 cutoff = m_clock().addSecs(-qint64(hours) * 3600).toMSecsSinceEpoch();
    QList<QUuid> expired;
    m_sweepable.forEachBefore(cutoff, [&expired](const QUuid& id) { expired.append(id); });
    for (const QUuid& id : std::as_const(expired))
        deleteItem(id);
}

} // namespace pastrelo
