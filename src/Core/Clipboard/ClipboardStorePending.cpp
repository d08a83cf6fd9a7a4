// Copies that could not be written yet (no key, or a failed write): kept in the list and written,
// or merged into an item with the same content, in a later round.

#include "ClipboardStore.h"
#include "ClipboardStoreLoader.h"

#include "ClipboardReader.h"
#include "Core/Database/DatabaseError.h"
#include "Core/Database/FailureCause.h"
#include "Core/Database/Statement.h"
#include "Core/Database/Transaction.h"
#include "Core/Security/EncryptionService.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"

#include <sqlite3.h>

#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace pastrelo {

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

// Without the key neither the text nor the content hash can be made: the item waits in memory.
// So does one whose write fails, until a later round; one made while older ones wait goes in
// after them, in their round.
void ClipboardStore::writeThrough(const ClipboardItem& item, const QString& failureText, const QByteArray* sealedText)
{
    const QUuid id = item.id;
    if ((m_pendingIds.contains(id) && !item.contentHash) || !m_repository.encryption().keyAvailable()) {
        m_pendingIds.insert(id);
        tellWaitingForKey();
        updateKeyWatch();
        return;
    }
    if (!m_pendingIds.isEmpty()) {
        // Goes in with the round, after the older ones.
        m_pendingIds.insert(id);
        if (const std::optional<DatabaseError> refused = flushPending())
            printFailure(failureText, *refused);
        updateKeyWatch();
        return;
    }
    try {
        HistoryWriteFailures::write(m_repository, item, sealedText);
    } catch (const std::exception& error) {
        printFailure(failureText, error);
        writeLater(id, error);
        updateKeyWatch();
        return;
    }
    m_writeFailures.written(id);
}

// Listed, the copies look saved: the user learns once that they are not, and why.
void ClipboardStore::tellWaitingForKey()
{
    EncryptionService& encryption = m_repository.encryption();
    if (m_toldWaitingForKey || encryption.hasKey())
        return;
    m_toldWaitingForKey = true;
    const QString reason = encryption.keyFailure();
    SystemLog::log(QStringLiteral("[EncryptionService] New copies are kept in memory until the key can be had: %1")
                       .arg(reason));
    UserNotice::show(QStringLiteral("Copies not saved yet"),
                     QStringLiteral("Pastrelo cannot save new copies yet: %1. They are kept in memory and saved as "
                                    "soon as the key of your history can be read (unlock the keyring to save them "
                                    "now); if Pastrelo quits before then, they are lost.")
                         .arg(reason));
}

void ClipboardStore::writeLater(const QUuid& id, const std::exception& error)
{
    m_pendingIds.insert(id);
    m_writeFailures.failed(id, error, m_repository);
    // Once per episode: a file the check found sound is not read whole again at every round.
    if (FailureCause::isDamage(error) && !m_writeFailures.isDamageRuledOut())
        checkForDamage();
}

// The engine refused a write as damaged: quick_check reads the whole file, on a worker.
void ClipboardStore::checkForDamage()
{
    if (m_damageCheck)
        return;
    sqlite3* db = m_repository.handle();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return;
    m_damageCheck = std::make_unique<DamageCheck>(QByteArray(file), this, [this](std::optional<QString> problem) {
        m_damageCheck.reset();
        if (problem)
            Q_EMIT historyDamaged(*problem);
        else
            m_writeFailures.damageRuledOut(); // the next failure is told as it is
    });
}

void ClipboardStore::writePendingNow()
{
    // Neither a removal being written nor a load keeps the copies from the file: they are
    // finished here (the copies merge with the whole history, as they would otherwise).
    waitForRemoval();
    if (m_loader) {
        m_loader->join();
        finishBackgroundLoadNow();
        waitForRemoval();
    }
    if (!m_pendingIds.isEmpty() && m_repository.encryption().hasKey()) {
        keyBecameAvailable();
        (void)flushPending(std::numeric_limits<qsizetype>::max()); // nothing comes after this
    }
}

void ClipboardStore::moveIntoFreshHistory()
{
    waitForRemoval();
    m_damageCheck.reset();
    // Rows held back for the key went aside with the old file; they cannot be read to be carried over.
    m_lockedIds.clear();
    for (const ClipboardItem& item : std::as_const(m_items))
        m_pendingIds.insert(item.id);
    m_rewriting = true;
    if (m_repository.encryption().hasKey())
        flushPending();
    updateKeyWatch();
}

// The first `limit` listed items waiting to be written, oldest first, as they were copied; newest
// first while a whole history goes into a fresh file, so that what a kill leaves undone is the
// oldest (the next start carries it over from the old file).
QList<QUuid> ClipboardStore::pendingOldestFirst(qsizetype limit) const
{
    QList<QUuid> ids;
    if (m_pendingIds.size() * 8 > m_items.size()) {
        // Much of the list (a whole history for a fresh file): its own order.
        const qsizetype rows = m_items.size();
        for (qsizetype n = 0; n < rows && ids.size() < limit; ++n) {
            const qsizetype row = m_rewriting ? n : rows - 1 - n;
            if (m_pendingIds.contains(m_items.at(row).id))
                ids.append(m_items.at(row).id);
        }
        return ids;
    }
    std::vector<std::pair<qsizetype, QUuid>> rows;
    rows.reserve(static_cast<std::size_t>(m_pendingIds.size()));
    for (const QUuid& id : m_pendingIds) {
        if (const std::optional<qsizetype> row = m_order.rowOf(id))
            rows.emplace_back(*row, id);
    }
    const auto taken = rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(limit)));
    std::partial_sort(rows.begin(), taken, rows.end(), [this](const auto& a, const auto& b) {
        return m_rewriting ? a.first < b.first : a.first > b.first;
    });
    ids.reserve(taken - rows.begin());
    for (auto row = rows.begin(); row != taken; ++row)
        ids.append(row->second);
    return ids;
}

// Each pending item gets its content hash if it lacks one and merges into another item listed
// with the same content, as any copy does: a copy made while the key was missing, or while the
// file could not be opened (its twin came in with the load), is not stored twice. Then the rest
// are written, oldest first, in one transaction: a round that the database refuses (a lock, a
// full disk) writes nothing, and its failure is returned; an item whose media file cannot be
// written waits without holding back the others. At most `limit` items a round: one of them
// costs the engine some 80 microseconds.
std::optional<DatabaseError> ClipboardStore::flushPending(qsizetype limit)
{
    if (m_pendingIds.isEmpty())
        return std::nullopt;
    EncryptionService& encryption = m_repository.encryption();
    bool changed = false;
    for (const QUuid& id : pendingOldestFirst(limit)) {
        const std::optional<qsizetype> row = m_order.rowOf(id);
        if (!row)
            continue;
        std::optional<ContentHash> hash = m_items.at(*row).contentHash;
        if (!hash) {
            const std::optional<QByteArray> input = ClipboardReader::contentHashInput(m_items.at(*row));
            if (const std::optional<QString> keyed = input ? encryption.keyedContentHash(*input) : std::nullopt)
                hash = ContentHash(*keyed);
            else
                continue;
        }
        std::optional<qsizetype> existing;
        m_idsByHash.forEachCandidate(*hash, [&](const QUuid& other) {
            const std::optional<qsizetype> otherRow = other == id ? std::nullopt : m_order.rowOf(other);
            if (otherRow && m_items.at(*otherRow).contentHash == hash && (!existing || *otherRow < *existing))
                existing = otherRow;
        });
        if (existing) {
            const QUuid kept = m_items.at(*existing).id;
            mergePending(*row, *existing);
            m_pendingIds.remove(id);
            m_writeFailures.forget(id);
            m_pendingIds.insert(kept); // its time and flags changed
            rebuildIndexes();          // rows moved; merges are few
            changed = true;
        } else if (!m_items.at(*row).contentHash) {
            m_items[*row].contentHash = hash;
            m_idsByHash.insert(*hash, id);
            const QModelIndex index = m_model.index(static_cast<int>(*row));
            Q_EMIT m_model.dataChanged(index, index, {ClipboardItemModel::ContentHashRole, ClipboardItemModel::ItemRole});
            changed = true;
        }
    }

    const QList<QUuid> ids = pendingOldestFirst(limit);
    std::optional<DatabaseError> refused;
    QList<QUuid> written;
    {
        sqlite3* db = m_repository.handle();
        std::optional<Transaction> transaction;
        if (db && ids.size() > 1) {
            transaction.emplace(db);
            if (!transaction->isActive())
                refused = DatabaseError::queryFailed(QStringLiteral("Begin insert failed: ") + transaction->errorText(),
                                                     Statement::errorCode(db));
        }
        for (qsizetype n = 0; !refused && n < ids.size(); ++n) {
            const ClipboardItem* pending = item(ids.at(n));
            try {
                HistoryWriteFailures::write(m_repository, *pending);
                written.append(pending->id);
            } catch (const DatabaseError& error) {
                refused = error;
            } catch (const std::exception& error) {
                writeLater(pending->id, error); // its own media file; the others go on
            }
        }
        if (!refused && transaction && !transaction->commit())
            refused = DatabaseError::queryFailed(QStringLiteral("Commit insert failed: ") + transaction->errorText(),
                                                 Statement::errorCode(db));
    } // a refused round is rolled back
    if (refused) {
        // Kept for the next round; the episode's one line says why.
        for (const QUuid& id : ids)
            writeLater(id, *refused);
    } else {
        for (const QUuid& id : std::as_const(written)) {
            m_pendingIds.remove(id);
            m_writeFailures.written(id);
        }
    }
    if (changed)
        Q_EMIT itemsChanged();
    if (m_rewriting && m_pendingIds.isEmpty()) {
        m_rewriting = false;
        Q_EMIT rewriteFinished();
    }
    // A whole history to write (into a fresh file) goes a round per turn of the loop.
    if (!refused && !written.isEmpty() && m_pendingIds.size() > ids.size() - written.size() && !m_nextRoundQueued) {
        m_nextRoundQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_nextRoundQueued = false;
            if (!isLoading() && !m_removal && m_repository.encryption().hasKey())
                (void)flushPending();
            updateKeyWatch();
        });
    }
    return refused;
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

} // namespace pastrelo
