#pragma once

#include "Models/ContentHash.h"

#include <QHash>
#include <QMultiHash>
#include <QUuid>

namespace pastrelo {

// The ids of the history's items by content hash, lean enough for a long history: keyed by a
// 64-bit digest of the hash, one id stored in place and the rare further ones under the same key
// in a side table. A key can stand for two hashes, so callers compare the items' own hashes.
class ContentHashIndex {
public:
    void clear();
    void reserve(qsizetype size);
    void insert(const ContentHash& hash, const QUuid& id);
    // One pairing of the hash and the id; nothing when there is none.
    void remove(const ContentHash& hash, const QUuid& id);

    // Each id filed under the hash's key: those of the hash and perhaps a few of another.
    template <typename Function>
    void forEachCandidate(const ContentHash& hash, Function function) const
    {
        const quint64 key = keyOf(hash);
        const auto first = m_first.constFind(key);
        if (first == m_first.cend())
            return;
        function(first.value());
        for (auto it = m_more.constFind(key); it != m_more.cend() && it.key() == key; ++it)
            function(it.value());
    }

    qsizetype size() const noexcept { return m_first.size() + m_more.size(); }

private:
    static quint64 keyOf(const ContentHash& hash) { return qHash(hash, 0); }

    QHash<quint64, QUuid> m_first;
    QMultiHash<quint64, QUuid> m_more;
};

} // namespace pastrelo
