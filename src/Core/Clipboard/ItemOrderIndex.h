#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>
#include <vector>

namespace pastrelo {

// Row of each history entry by id without walking the list. Every placement on top takes a
// new, larger stamp; a Fenwick tree over the stamps counts the entries placed later, which is
// the row. All operations are O(log n); stamps are renumbered when they run out of room.
class ItemOrderIndex {
public:
    // Ids newest first, as the list holds them.
    void rebuild(const QList<QUuid>& idsNewestFirst);
    void clear();

    qsizetype size() const noexcept { return m_stamps.size(); }
    bool contains(const QUuid& id) const { return m_stamps.contains(id); }
    std::optional<qsizetype> rowOf(const QUuid& id) const;

    // Puts the id (new or present) at row 0.
    void placeOnTop(const QUuid& id);
    void remove(const QUuid& id);

private:
    void add(quint32 stamp, int delta);
    qsizetype countUpTo(quint32 stamp) const;
    void renumber(const QList<QUuid>& idsOldestFirst, qsizetype capacity);

    QHash<QUuid, quint32> m_stamps;
    std::vector<qint32> m_tree{0}; // 1-based; m_tree.size() - 1 is the stamp capacity
    quint32 m_lastStamp = 0;
};

} // namespace pastrelo
