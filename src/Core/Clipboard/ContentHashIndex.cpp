#include "ContentHashIndex.h"

namespace pastrelo {

void ContentHashIndex::clear()
{
    m_first.clear();
    m_more.clear();
}

void ContentHashIndex::reserve(qsizetype size)
{
    m_first.reserve(size);
}

void ContentHashIndex::insert(const ContentHash& hash, const QUuid& id)
{
    const quint64 key = keyOf(hash);
    const auto first = m_first.constFind(key);
    if (first == m_first.cend())
        m_first.insert(key, id);
    else
        m_more.insert(key, id);
}

void ContentHashIndex::remove(const ContentHash& hash, const QUuid& id)
{
    const quint64 key = keyOf(hash);
    const auto first = m_first.find(key);
    if (first == m_first.end())
        return;
    if (first.value() != id) {
        m_more.remove(key, id);
        return;
    }
    // The first place goes to one of the others filed under the key, if there are any.
    const auto next = m_more.find(key);
    if (next == m_more.end()) {
        m_first.erase(first);
        return;
    }
    first.value() = next.value();
    m_more.erase(next);
}

} // namespace pastrelo
