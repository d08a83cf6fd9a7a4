#include "SweepQueue.h"

#include <algorithm>

namespace pastrelo {

void SweepQueue::clear()
{
    m_entries.clear();
    m_begin = 0;
}

void SweepQueue::assign(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    m_entries = std::move(entries);
    m_begin = 0;
}

std::vector<SweepQueue::Entry>::iterator SweepQueue::lowerBound(const Entry& entry)
{
    return std::lower_bound(m_entries.begin() + static_cast<std::ptrdiff_t>(m_begin), m_entries.end(), entry);
}

std::vector<SweepQueue::Entry>::const_iterator SweepQueue::lowerBound(const Entry& entry) const
{
    return std::lower_bound(m_entries.cbegin() + static_cast<std::ptrdiff_t>(m_begin), m_entries.cend(), entry);
}

bool SweepQueue::contains(const Entry& entry) const
{
    const auto at = lowerBound(entry);
    return at != m_entries.cend() && *at == entry;
}

void SweepQueue::insert(const Entry& entry)
{
    // New copies are the newest: the usual insertion is at the end.
    if (m_entries.size() == m_begin || m_entries.back() < entry) {
        m_entries.push_back(entry);
        return;
    }
    const auto at = lowerBound(entry);
    if (*at == entry)
        return;
    const auto front = m_entries.begin() + static_cast<std::ptrdiff_t>(m_begin);
    if (m_begin > 0 && at - front < m_entries.end() - at) {
        // The entries before it move one place into the room at the front.
        std::move(front, at, front - 1);
        *(at - 1) = entry;
        --m_begin;
        return;
    }
    m_entries.insert(at, entry);
}

void SweepQueue::erase(const Entry& entry)
{
    const auto at = lowerBound(entry);
    if (at == m_entries.end() || *at != entry)
        return;
    const auto front = m_entries.begin() + static_cast<std::ptrdiff_t>(m_begin);
    if (at - front < m_entries.end() - at) {
        std::move_backward(front, at, at + 1);
        ++m_begin;
        // The room at the front is given back once it is the larger part.
        if (m_begin > 1024 && m_begin > m_entries.size() / 2) {
            m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_begin));
            m_begin = 0;
        }
        return;
    }
    m_entries.erase(at);
}

} // namespace pastrelo
