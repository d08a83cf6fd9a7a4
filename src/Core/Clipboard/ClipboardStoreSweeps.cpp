// The sweeps that keep the history within the item limit and the retention time. Both remove what
// they pick in one step, as a bulk delete does: a long history left alone for a week, or a limit
// lowered from none, is most of the list at once.

#include "ClipboardStore.h"

#include <algorithm>

namespace pastrelo {

qint64 ClipboardStore::retentionCutoff(int hours) const
{
    return m_clock().addSecs(-qint64(hours) * 3600).toMSecsSinceEpoch();
}

bool ClipboardStore::deferSweep(std::function<void()> sweep)
{
    if (!deferWhileLoading(std::move(sweep)))
        return false;
    ++m_deferredSweeps;
    return true;
}

void ClipboardStore::enforceLimit(int limit)
{
    // A negative limit is a damaged setting, not a request to empty the history. While a removal
    // is written the list is already without its rows: a sweep with nothing to trim ends here
    // rather than wait for the write.
    if (limit < 0 || (!m_loader && m_items.size() <= limit))
        return;
    if (sweepWaits())
        return;
    if (deferSweep([this, limit] { enforceLimit(limit); }))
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
    if (hours < 1 || sweepWaits())
        return;
    if (m_loader || m_removal || m_rowWrite) {
        // Nothing expired is known at once during a removal's write too (see enforceLimit).
        if (!m_loader && !m_sweepable.hasBefore(retentionCutoff(hours)))
            return;
        deferSweep([this, hours] { enforceRetention(hours); });
        return;
    }
    const qint64 cutoff = retentionCutoff(hours);
    std::vector<qsizetype> rows;
    m_sweepable.forEachBefore(cutoff, [this, &rows](const QUuid& id) {
        if (const std::optional<qsizetype> row = m_order.rowOf(id))
            rows.push_back(*row);
    });
    std::sort(rows.begin(), rows.end());
    removeAtOnce(std::move(rows), QStringLiteral("Failed to delete item from DB: "), true);
}

} // namespace pastrelo
