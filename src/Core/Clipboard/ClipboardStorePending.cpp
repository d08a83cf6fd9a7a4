// Copies that could not be written yet (no key, or a failed write): kept in the list, on top,
// and written, or merged into an item with the same content, in a later round.

#include "ClipboardStore.h"

#include "ClipboardReader.h"
#include "Core/Security/EncryptionService.h"

#include <algorithm>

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

} // namespace pastrelo
