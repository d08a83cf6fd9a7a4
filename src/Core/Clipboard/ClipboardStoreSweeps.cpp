// The sweeps that keep the history within the item limit and the retention time. Both remove what
// they pick in one step, as a bulk delete does: a long history left alone for a week, or a limit
// lowered from none, is most of the list at once.

#include "ClipboardStore.h"

#include <algorithm>

namespace pastrelo {

void ClipboardStore::enforceLimit(int limit)
{
    if (deferWhileLoading([this, limit] { enforceLimit(limit); }))
        return;
    // A negative limit is a damaged setting, not a request to empty the history.
    if (limit < 0 || m_items.size() <= limit || sweepWaits())
        return;
    qsizetype toRemove = m_items.size() - limit;
    std::vector<qsizetype> rows;
    // Items only in memory go last: every stored one is trimmed before a pending one.
    for (const bool pending : {false, true}) {
        if (pending && (toRemove == 0 || m_pendingIds.isEmpty()))
            break;
        for (qsizetype row = m_items.size() - 1; row >= 0 && toRemove > 0; --row) {
            const ClipboardItem& item = m_items.at(row);
            if (isSpared(item) || (!m_pendingIds.isEmpty() && m_pendingIds.contains(item.id) != pending))
                continue;
            rows.push_back(row);
            --toRemove;
        }
    }
    std::sort(rows.begin(), rows.end());
    removeAtOnce(std::move(rows), QStringLiteral("Failed to delete item from DB on limit enforcement: "), true);
}

void ClipboardStore::enforceRetention(int hours)
{
    if (deferWhileLoading([this, hours] { enforceRetention(hours); }))
        return;
    if (hours < 1 || sweepWaits())
        return;
    const qint64 cutoff = m_clock().addSecs(-qint64(hours) * 3600).toMSecsSinceEpoch();
    std::vector<qsizetype> rows;
    m_sweepable.forEachBefore(cutoff, [this, &rows](const QUuid& id) {
        if (const std::optional<qsizetype> row = m_order.rowOf(id))
            rows.push_back(*row);
    });
    std::sort(rows.begin(), rows.end());
    removeAtOnce(std::move(rows), QStringLiteral("Failed to delete item from DB: "), true);
}

} // namespace pastrelo
