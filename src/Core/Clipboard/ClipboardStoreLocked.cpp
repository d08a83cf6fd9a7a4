// Rows held back while the encryption key is missing: the key watch, and the rows shown once the
// key is there.

#include "ClipboardStore.h"
#include "RowRuns.h"

#include "Core/Security/EncryptionService.h"

#include <algorithm>

namespace pastrelo {

void ClipboardStore::retryLockedItems()
{
    if (!isWaitingForKey())
        return;
    m_keyWatcher.start();
    m_keyWatcher.retryNow();
}

void ClipboardStore::setKeyRetryInterval(std::chrono::milliseconds interval)
{
    m_keyWatcher.setInterval(interval);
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

void ClipboardStore::keyBecameAvailable()
{
    // Half a history is no place to merge into, nor is the main connection free for writes while a
    // removal is written: the end of either looks again (resumeWaiting), and the watch goes on.
    if (isLoading() || m_removal) {
        updateKeyWatch();
        return;
    }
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
        tellUnreadable(report.unreadable);
        insertUnlocked(std::move(unlocked));
    }
    m_toldWaitingForKey = false; // a later loss of the key is told again
    flushPending();
    updateKeyWatch();
}

void ClipboardStore::resumeWaiting()
{
    if (isWaitingForKey() && m_repository.encryption().hasKey())
        keyBecameAvailable();
    else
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
    if (static_cast<std::size_t>(runs.size()) > kMaxRowRuns) {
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

} // namespace pastrelo
