#pragma once

#include "MultiSelection.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

namespace pastrelo {

// A tab's multi-selection with the steps every tab takes the same way. Each step hands what it
// changed to the tab's publisher, with the ids whose selected look changed (only when the
// selected ids did), so the tab redraws just those rows and announces just those parts.
// A step that changes nothing publishes nothing.
class ListSelection {
public:
    using Publisher = std::function<void(MultiSelection::Changes changes, const QList<QUuid>& touched)>;

    explicit ListSelection(Publisher publisher)
        : m_publish(std::move(publisher))
    {
    }

    const MultiSelection& state() const { return m_selection; }

    void toggle(const QUuid& id);
    // Without a list (no store yet) the range and select-all run over an empty one.
    void selectRange(const QUuid& target, const MultiSelection::Order* list);
    void selectAll(const MultiSelection::Order* list);
    void clear();
    void setSelectionMode(bool on);
    void dropAnchor();
    void setAnchor(const QUuid& id, QSet<QUuid> base);

private:
    void publish(const QSet<QUuid>& before, MultiSelection::Changes changes);

    MultiSelection m_selection;
    Publisher m_publish;
};

} // namespace pastrelo
