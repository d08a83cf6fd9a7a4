/*
 * Finds an item's row in a newest-first list without storing rows, which would shift with each
 * change. Each id holds a stamp that grows with recency, and a Fenwick tree counts the live
 * stamps, so a row is the number of live stamps above the id's own. Removing an id leaves a gap in
 * the stamps; placeOnTop() closes the gaps through renumber() when the stamps run out.
 */
#include "ItemOrderIndex.h"

#include <algorithm>

namespace pastrelo {
namespace {

constexpr qsizetype kMinimumCapacity = 1024;

constexpr quint32 lowBit(quint32 i) { return i & (~i + 1); }

} // namespace

void ItemOrderIndex::clear()
{
    m_stamps.clear();
    // Slot 0 is never counted; with no room for a stamp, the next placeOnTop() renumbers first.
    m_tree.assign(1, 0);
    m_lastStamp = 0;
}

void ItemOrderIndex::rebuild(const QList<QUuid>& idsNewestFirst)
{
    QList<QUuid> oldestFirst(idsNewestFirst.crbegin(), idsNewestFirst.crend());
    renumber(oldestFirst, std::max(kMinimumCapacity, 2 * oldestFirst.size()));
}

// Ids must be distinct, as a repeated one would leave a stray count, and capacity at least their
// number.
void ItemOrderIndex::renumber(const QList<QUuid>& idsOldestFirst, qsizetype capacity)
{
    m_stamps.clear();
    m_stamps.reserve(idsOldestFirst.size());
    m_tree.assign(static_cast<size_t>(capacity) + 1, 0);
    quint32 stamp = 0;
    for (const QUuid& id : idsOldestFirst) {
        m_stamps.insert(id, ++stamp);
        m_tree[stamp] = 1;
    }
    m_lastStamp = stamp;
    // Linear Fenwick construction: each node passes its sum to its parent.
    const auto size = static_cast<quint32>(capacity);
    for (quint32 i = 1; i <= size; ++i) {
        const quint32 parent = i + lowBit(i);
        if (parent <= size)
            m_tree[parent] += m_tree[i];
    }
}

void ItemOrderIndex::add(quint32 stamp, int delta)
{
    const auto size = static_cast<quint32>(m_tree.size() - 1);
    // Stamps start at 1: from 0 this would never advance.
    for (quint32 i = stamp; i <= size; i += lowBit(i))
        m_tree[i] += delta;
}

qsizetype ItemOrderIndex::countUpTo(quint32 stamp) const
{
    qsizetype sum = 0;
    for (quint32 i = stamp; i > 0; i -= lowBit(i))
        sum += m_tree[i];
    return sum;
}

std::optional<qsizetype> ItemOrderIndex::rowOf(const QUuid& id) const
{
    const auto it = m_stamps.constFind(id);
    if (it == m_stamps.constEnd())
        return std::nullopt;
    // With stamps 1, 2 and 3 live, stamp 2 gives 3 - 2 = row 1.
    return size() - countUpTo(it.value());
}

void ItemOrderIndex::placeOnTop(const QUuid& id)
{
    const auto it = m_stamps.find(id);
    if (it != m_stamps.end()) {
        if (it.value() == m_lastStamp)
            return; // already on top
        add(it.value(), -1);
        m_stamps.erase(it);
    }
    // With capacity 1024 the tree has 1025 slots, so stamp 1024 is the last one handed out before
    // renumbering.
    if (m_lastStamp + 1 >= m_tree.size()) {
        // Out of stamps: renumber the live entries in order, with room to grow.
        QList<std::pair<quint32, QUuid>> live;
        live.reserve(m_stamps.size());
        for (auto i = m_stamps.cbegin(); i != m_stamps.cend(); ++i)
            live.append({i.value(), i.key()});
        std::sort(live.begin(), live.end());
        QList<QUuid> oldestFirst;
        oldestFirst.reserve(live.size() + 1);
        for (const auto& entry : live)
            oldestFirst.append(entry.second);
        renumber(oldestFirst, std::max(kMinimumCapacity, 2 * (oldestFirst.size() + 1)));
    }
    m_stamps.insert(id, ++m_lastStamp);
    add(m_lastStamp, 1);
}

void ItemOrderIndex::remove(const QUuid& id)
{
    const auto it = m_stamps.find(id);
    if (it == m_stamps.end())
        return;
    add(it.value(), -1);
    m_stamps.erase(it);
}

} // namespace pastrelo
