#include "StoreListViewModel.h"

#include "Services/PasteService.h"
#include "Services/Scheduler.h"

namespace pastrelo {

StoreListViewModel::StoreListViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_selection([this](MultiSelection::Changes changes, const QList<QUuid>& touched) { publish(changes, touched); })
{
}

StoreListViewModel::~StoreListViewModel() = default;

PasteService& StoreListViewModel::pasteService() const
{
    return m_services.pasteService ? *m_services.pasteService : PasteService::shared();
}

Scheduler& StoreListViewModel::scheduler() const
{
    return m_services.scheduler ? *m_services.scheduler : Scheduler::system();
}

void StoreListViewModel::setStore(ClipboardStore* store)
{
    if (store == m_store && (order() != nullptr) == (store != nullptr))
        return;
    m_store = store;
    makeList(store);
    updateDerived();
    Q_EMIT storeChanged();
}

bool StoreListViewModel::allSelected() const
{
    const MultiSelection::Order* list = order();
    return selectedCount() == (list ? list->count() : 0);
}

void StoreListViewModel::updateDerived()
{
    if (allSelected() != m_allSelected) {
        m_allSelected = allSelected();
        Q_EMIT allSelectedChanged();
    }
    if (isBatchBarShown() != m_batchBarShown) {
        m_batchBarShown = isBatchBarShown();
        Q_EMIT isBatchBarShownChanged();
    }
}

void StoreListViewModel::publish(MultiSelection::Changes changes, const QList<QUuid>& touched)
{
    if (changes.testFlag(MultiSelection::Part::selectedIds)) {
        refreshSelectionRows(touched);
        Q_EMIT selectedItemIDsChanged();
    }
    if (changes.testFlag(MultiSelection::Part::anchor))
        Q_EMIT anchorItemIDChanged();
    if (changes.testFlag(MultiSelection::Part::selectionMode))
        Q_EMIT isSelectionModeChanged();
    updateDerived();
}

void StoreListViewModel::setActiveActionItem(std::optional<QUuid> id)
{
    QList<QUuid> rows;
    if (m_actionRow.id())
        rows.append(*m_actionRow.id());
    if (!m_actionRow.set(id))
        return;
    if (id)
        rows.append(*id);
    refreshActionRows(rows);
    Q_EMIT activeActionItemIDChanged();
}

void StoreListViewModel::toggleSelection(const QUuid& id)
{
    m_selection.toggle(id);
}

void StoreListViewModel::selectRange(const QUuid& target)
{
    m_selection.selectRange(target, order());
}

void StoreListViewModel::selectAll()
{
    m_selection.selectAll(order());
}

void StoreListViewModel::toggleActionItem(const QUuid& id)
{
    if (m_actionRow.isHeldBack(id, scheduler().now()))
        return;
    setActiveActionItem(m_actionRow.toggled(id));
}

void StoreListViewModel::closeActionItem()
{
    if (!m_actionRow.recordClose(scheduler().now()))
        return;
    setActiveActionItem(std::nullopt);
}

void StoreListViewModel::togglePin(const QUuid& id)
{
    if (!m_store || !m_store->item(id))
        return;
    m_store->togglePin(id);
}

void StoreListViewModel::toggleFavorite(const QUuid& id)
{
    if (!m_store)
        return;
    m_store->toggleFavorite(id);
}

void StoreListViewModel::deleteItem(const QUuid& id)
{
    if (!m_store)
        return;
    m_store->deleteItem(id);
}

void StoreListViewModel::pasteItem(const QUuid& id)
{
    if (!m_store)
        return;
    const ClipboardItem* found = m_store->item(id);
    if (!found)
        return;
    const ClipboardItem item = *found; // the pointer lasts only until the next change
    pasteService().paste(item);
    itemPasted();
}

void StoreListViewModel::paste(const QUuid& id)
{
    m_selection.dropAnchor();
    pasteItem(id);
}

void StoreListViewModel::deleteSelected()
{
    const QSet<QUuid> selected = selectedItemIds();
    if (m_store)
        m_store->deleteItems(selected);
    m_selection.clear();
}

QString StoreListViewModel::textOf(const std::optional<QUuid>& id)
{
    return id ? uuidString(*id) : QString();
}

void StoreListViewModel::withId(const QString& text, const std::function<void(const QUuid&)>& step)
{
    const QUuid id = QUuid::fromString(text);
    if (!id.isNull())
        step(id);
}

// The QML-facing forms take the ids as the rows show them.
void StoreListViewModel::toggleSelection(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleSelection(uuid); });
}
void StoreListViewModel::selectRange(const QString& target)
{
    withId(target, [this](const QUuid& uuid) { selectRange(uuid); });
}
void StoreListViewModel::toggleActionItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleActionItem(uuid); });
}
void StoreListViewModel::togglePin(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { togglePin(uuid); });
}
void StoreListViewModel::toggleFavorite(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleFavorite(uuid); });
}
void StoreListViewModel::deleteItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { deleteItem(uuid); });
}
void StoreListViewModel::paste(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { paste(uuid); });
}

} // namespace pastrelo
