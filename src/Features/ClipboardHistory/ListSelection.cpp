#include "ListSelection.h"

namespace pastrelo {
namespace {

// The ids in one set and not the other, either way.
QList<QUuid> difference(const QSet<QUuid>& before, const QSet<QUuid>& after)
{
    QList<QUuid> changed;
    for (const QUuid& id : before) {
        if (!after.contains(id))
            changed.append(id);
    }
    for (const QUuid& id : after) {
        if (!before.contains(id))
            changed.append(id);
    }
    return changed;
}

const MultiSelection::Order& orEmpty(const MultiSelection::Order* list)
{
    static const MultiSelection::IdList none({});
    return list ? *list : none;
}

} // namespace

void ListSelection::publish(const QSet<QUuid>& before, MultiSelection::Changes changes)
{
    if (!changes)
        return;
    const bool changedIds = changes.testFlag(MultiSelection::Part::selectedIds);
    m_publish(changes, changedIds ? difference(before, m_selection.selectedIds()) : QList<QUuid>());
}

void ListSelection::toggle(const QUuid& id)
{
    // One id changes at most: no copy of a large selection per click.
    const MultiSelection::Changes changes = m_selection.toggle(id);
    if (changes)
        m_publish(changes, changes.testFlag(MultiSelection::Part::selectedIds) ? QList<QUuid>{id} : QList<QUuid>());
}

void ListSelection::selectRange(const QUuid& target, const MultiSelection::Order* list)
{
    const QSet<QUuid> before = m_selection.selectedIds();
    publish(before, m_selection.selectRange(target, orEmpty(list)));
}

void ListSelection::selectAll(const MultiSelection::Order* list)
{
    const QSet<QUuid> before = m_selection.selectedIds();
    publish(before, m_selection.selectAll(orEmpty(list)));
}

void ListSelection::clear()
{
    const QSet<QUuid> before = m_selection.selectedIds();
    publish(before, m_selection.clear());
}

void ListSelection::setSelectionMode(bool on)
{
    publish({}, m_selection.setSelectionMode(on));
}

void ListSelection::dropAnchor()
{
    publish({}, m_selection.dropAnchor());
}

void ListSelection::setAnchor(const QUuid& id, QSet<QUuid> base)
{
    publish({}, m_selection.setAnchor(id, std::move(base)));
}

} // namespace pastrelo
