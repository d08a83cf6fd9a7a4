#include "MultiSelection.h"

#include <algorithm>

namespace pastrelo {

std::optional<qsizetype> MultiSelection::IdList::positionOf(const QUuid& id) const
{
    const qsizetype index = m_ids.indexOf(id);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

QList<QUuid> MultiSelection::IdList::idsBetween(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min<qsizetype>(to, m_ids.size() - 1);
    return from > to ? QList<QUuid>() : m_ids.mid(from, to - from + 1);
}

MultiSelection::Changes MultiSelection::setSelected(QSet<QUuid> ids)
{
    if (ids == m_selected)
        return {};
    m_selected = std::move(ids);
    return Part::selectedIds;
}

MultiSelection::Changes MultiSelection::setAnchorId(std::optional<QUuid> id)
{
    if (id == m_anchor)
        return {};
    m_anchor = id;
    return Part::anchor;
}

MultiSelection::Changes MultiSelection::setSelectionMode(bool on)
{
    if (on == m_selectionMode)
        return {};
    m_selectionMode = on;
    return Part::selectionMode;
}

MultiSelection::Changes MultiSelection::toggle(const QUuid& id)
{
    // In place: a copy of a large selection per click would cost more than the click.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    Changes changes = Part::selectedIds;
    changes |= setAnchorId(id);
    m_base = m_selected;
    if (!m_selected.isEmpty())
        changes |= setSelectionMode(true);
    return changes;
}

MultiSelection::Changes MultiSelection::selectRange(const QUuid& target, const Order& list)
{
    Changes changes;
    if (!m_anchor) {
        changes |= setAnchorId(target);
        m_base = m_selected;
    }
    const std::optional<qsizetype> from = list.positionOf(*m_anchor);
    const std::optional<qsizetype> to = list.positionOf(target);
    if (!from || !to)
        return changes | toggle(target);

    QSet<QUuid> selected = m_base;
    for (const QUuid& id : list.idsBetween(std::min(*from, *to), std::max(*from, *to)))
        selected.insert(id);
    changes |= setSelected(std::move(selected));
    changes |= setSelectionMode(true);
    return changes;
}

MultiSelection::Changes MultiSelection::selectAll(const Order& list)
{
    if (allSelected(list)) {
        m_base.clear();
        return setSelected({}) | setAnchorId(std::nullopt);
    }
    const QList<QUuid> ids = list.ids();
    QSet<QUuid> all(ids.cbegin(), ids.cend());
    m_base = all;
    Changes changes = setSelected(std::move(all));
    changes |= setAnchorId(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.first()));
    return changes;
}

MultiSelection::Changes MultiSelection::clear()
{
    m_base.clear();
    return setSelected({}) | setAnchorId(std::nullopt) | setSelectionMode(false);
}

MultiSelection::Changes MultiSelection::dropAnchor()
{
    m_base.clear();
    return setAnchorId(std::nullopt);
}

MultiSelection::Changes MultiSelection::setAnchor(const QUuid& id, QSet<QUuid> base)
{
    m_base = std::move(base);
    return setAnchorId(id);
}

} // namespace pastrelo
