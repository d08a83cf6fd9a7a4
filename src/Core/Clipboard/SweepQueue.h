#pragma once

#include <QUuid>

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

namespace pastrelo {

// Items the limit and retention sweeps may remove, oldest creation first, as one sorted array
// (a tree of nodes took more than twice the memory on a long history). Removals near either end,
// which are the usual ones (the oldest expire, a new copy is undone), move only the short side.
class SweepQueue {
public:
    using Entry = std::pair<qint64, QUuid>; // creation time in ms, id

    void clear();
    // Replaces the contents with these entries, in any order.
    void assign(std::vector<Entry> entries);
    // Nothing when the entry is already there.
    void insert(const Entry& entry);
    // Nothing when the entry is not there.
    void erase(const Entry& entry);
    bool contains(const Entry& entry) const;
    std::size_t size() const noexcept { return m_entries.size() - m_begin; }

    // Removes every entry `remove` picks, in one pass.
    template <typename Predicate>
    void eraseIf(Predicate remove)
    {
        const auto front = m_entries.begin() + static_cast<std::ptrdiff_t>(m_begin);
        m_entries.erase(std::remove_if(front, m_entries.end(), remove), m_entries.end());
    }

    bool hasBefore(qint64 cutoffMs) const { return size() > 0 && m_entries[m_begin].first < cutoffMs; }
    // Each id created before `cutoffMs`, oldest first.
    template <typename Function>
    void forEachBefore(qint64 cutoffMs, Function function) const
    {
        for (std::size_t i = m_begin; i < m_entries.size() && m_entries[i].first < cutoffMs; ++i)
            function(m_entries[i].second);
    }

private:
    std::vector<Entry>::iterator lowerBound(const Entry& entry);
    std::vector<Entry>::const_iterator lowerBound(const Entry& entry) const;

    // The entries are m_entries[m_begin...]; the room before them takes removals at the front.
    std::vector<Entry> m_entries;
    std::size_t m_begin = 0;
};

} // namespace pastrelo
