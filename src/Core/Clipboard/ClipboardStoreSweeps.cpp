// The sweeps that keep the history within the item limit and the retention time.

#include "ClipboardStore.h"

namespace pastrelo {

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
