#include "FavoritesViewModel.h"

#include "FavoritesListModel.h"

#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"
#include "Services/PasteService.h"
#include "Services/Scheduler.h"

namespace pastrelo {
namespace {

const QString itemSeparator = QStringLiteral("\n");

// Where the bar's words for favourites differ from the history's.
constexpr std::pair<const char*, const char*> barTexts[] = {
    {"selectAllHint", "Toggles selection for all favorite items"},
    {"copyHint", "Copies selected favorite items to clipboard"},
    {"pasteHint", "Inserts all selected favorite items into active application"},
    {"doneHint", "Clears selection and closes action bar"},
};

} // namespace

FavoritesViewModel::FavoritesViewModel(QObject* parent)
    : FavoritesViewModel(nullptr, Environment(), parent)
{
}

FavoritesViewModel::FavoritesViewModel(ClipboardStore* store, Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_batchBar(new BatchActionBarModel(this))
{
    m_batchBar->setTexts(barTexts);
    m_interfaceStyle = loadInterfaceStyle();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(Notifications::windowWillOpen, this, [this](const Notification&) { windowWillOpen(); });
    center.addObserver(Notifications::interfaceStyleChanged, this,
                       [this](const Notification&) { reloadInterfaceStyle(); });
    setStore(store);
}

FavoritesViewModel::~FavoritesViewModel() = default;

PasteService& FavoritesViewModel::pasteService() const
{
    return m_environment.pasteService ? *m_environment.pasteService : PasteService::shared();
}

Scheduler& FavoritesViewModel::scheduler() const
{
    return m_environment.scheduler ? *m_environment.scheduler : Scheduler::system();
}

InterfaceStyle FavoritesViewModel::loadInterfaceStyle() const
{
    return m_environment.interfaceStyle ? m_environment.interfaceStyle()
                                        : SettingsRepository::shared().load().interfaceStyle;
}

void FavoritesViewModel::setStore(ClipboardStore* store)
{
    if (store == m_store && (m_list != nullptr) == (store != nullptr))
        return;
    delete m_list;
    m_list = nullptr;
    m_store = store;
    if (store) {
        m_list = new FavoritesListModel(*store, this);
        m_list->setRowState({[this](const QUuid& id) { return m_selection.contains(id); },
                             [this](const QUuid& id) { return m_actionRow.id() == id; },
                             [this](const QUuid& id) { return m_selectedItemId == id; }});
        connect(m_list, &FavoritesListModel::countChanged, this, [this] {
            Q_EMIT favoritesCountChanged();
            updateDerived();
        });
        connect(store, &ClipboardStore::loadingChanged, m_list, [this] { Q_EMIT favoritesCountChanged(); });
    }
    Q_EMIT storeChanged();
    Q_EMIT favoritesCountChanged();
    updateDerived();
}

QAbstractListModel* FavoritesViewModel::favorites() const
{
    return m_list;
}

QList<ClipboardItem> FavoritesViewModel::favoriteItems() const
{
    return m_list ? m_list->items() : QList<ClipboardItem>();
}

int FavoritesViewModel::favoritesCount() const
{
    return m_list ? m_list->rowCount() : 0;
}

bool FavoritesViewModel::showsEmptyState() const
{
    return favoritesCount() == 0 && !(m_store && m_store->isLoading());
}

QString FavoritesViewModel::countBadgeText() const
{
    return QString::number(favoritesCount());
}

bool FavoritesViewModel::allSelected() const
{
    return m_selection.count() == favoritesCount();
}

void FavoritesViewModel::updateDerived()
{
    m_batchBar->setSelectedCount(selectedCount());
    m_batchBar->setDisplayedCount(favoritesCount());
    if (allSelected() == m_allSelected && isBarShown() == m_barShown)
        return;
    m_allSelected = allSelected();
    m_barShown = isBarShown();
    Q_EMIT derivedChanged();
}

void FavoritesViewModel::setAnimation(Animation animation)
{
    if (animation == m_animation)
        return;
    m_animation = animation;
    Q_EMIT animationChanged();
}

void FavoritesViewModel::setSelectHovered(bool hovered)
{
    if (hovered == m_isSelectHovered)
        return;
    m_isSelectHovered = hovered;
    Q_EMIT isSelectHoveredChanged();
}

void FavoritesViewModel::setInterfaceStyle(InterfaceStyle style)
{
    if (style == m_interfaceStyle)
        return;
    m_interfaceStyle = style;
    Q_EMIT interfaceStyleChanged();
}

void FavoritesViewModel::setSelectedItem(std::optional<QUuid> id)
{
    if (id == m_selectedItemId)
        return;
    QList<QUuid> rows;
    if (m_selectedItemId)
        rows.append(*m_selectedItemId);
    if (id)
        rows.append(*id);
    m_selectedItemId = id;
    if (m_list)
        m_list->refreshRows(rows, FavoritesListModel::IsSelectedRole);
    Q_EMIT selectedItemIDChanged();
}

void FavoritesViewModel::setActiveActionItem(std::optional<QUuid> id)
{
    QList<QUuid> rows;
    if (m_actionRow.id())
        rows.append(*m_actionRow.id());
    if (!m_actionRow.set(id))
        return;
    if (id)
        rows.append(*id);
    if (m_list)
        m_list->refreshRows(rows, FavoritesListModel::IsActionsExpandedRole);
    Q_EMIT activeActionItemIDChanged();
}

void FavoritesViewModel::publish(const QSet<QUuid>& before, MultiSelection::Changes changes)
{
    if (changes.testFlag(MultiSelection::Part::selectedIds)) {
        if (m_list) {
            const QSet<QUuid>& after = m_selection.selectedIds();
            QList<QUuid> touched;
            for (const QUuid& id : before) {
                if (!after.contains(id))
                    touched.append(id);
            }
            for (const QUuid& id : after) {
                if (!before.contains(id))
                    touched.append(id);
            }
            m_list->refreshRows(touched, FavoritesListModel::IsInMultiSelectRole);
        }
        Q_EMIT selectedItemIDsChanged();
    }
    if (changes.testFlag(MultiSelection::Part::anchor))
        Q_EMIT anchorItemIDChanged();
    if (changes.testFlag(MultiSelection::Part::selectionMode))
        Q_EMIT isSelectionModeChanged();
    updateDerived();
}

void FavoritesViewModel::clearSelection()
{
    const QSet<QUuid> before = m_selection.selectedIds();
    publish(before, m_selection.clear());
}

void FavoritesViewModel::highlightToggle(const QUuid& id)
{
    setSelectedItem(m_selectedItemId == id ? std::nullopt : std::optional<QUuid>(id));
    // The card stays the anchor even when its highlight went: a Shift-click ranges from it.
    QSet<QUuid> base;
    if (m_selectedItemId)
        base.insert(id);
    publish(m_selection.selectedIds(), m_selection.setAnchor(id, std::move(base)));
}

void FavoritesViewModel::select(const QUuid& id)
{
    if (m_actionRow.id()) {
        closeActionItem();
        return;
    }
    setAnimation(Animation::quick);
    if (m_selection.isSelectionMode()) {
        const QSet<QUuid> before = m_selection.selectedIds();
        publish(before, m_selection.toggle(id));
    } else {
        highlightToggle(id);
    }
}

void FavoritesViewModel::toggleMultiSelect(const QUuid& id)
{
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    publish(before, m_selection.toggle(id));
}

void FavoritesViewModel::selectRange(const QUuid& target)
{
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    const MultiSelection::IdList none({});
    publish(before, m_selection.selectRange(target, m_list ? static_cast<const MultiSelection::Order&>(*m_list)
                                                           : none));
}

void FavoritesViewModel::toggleActionItem(const QUuid& id)
{
    if (m_actionRow.isHeldBack(id, scheduler().now()))
        return;
    setAnimation(Animation::rowSpring);
    setActiveActionItem(m_actionRow.toggled(id));
}

void FavoritesViewModel::closeActionItem()
{
    if (!m_actionRow.recordClose(scheduler().now()))
        return;
    setAnimation(Animation::rowSpring);
    setActiveActionItem(std::nullopt);
}

void FavoritesViewModel::togglePin(const QUuid& id)
{
    if (!m_store)
        return;
    setAnimation(Animation::none);
    m_store->togglePin(id);
}

void FavoritesViewModel::toggleFavorite(const QUuid& id)
{
    if (!m_store)
        return;
    setAnimation(Animation::removal);
    m_store->toggleFavorite(id);
}

void FavoritesViewModel::deleteItem(const QUuid& id)
{
    if (!m_store)
        return;
    setAnimation(Animation::removal);
    m_store->deleteItem(id);
}

void FavoritesViewModel::paste(const QUuid& id)
{
    setAnimation(Animation::quick);
    setSelectedItem(std::nullopt);
    publish(m_selection.selectedIds(), m_selection.dropAnchor());
    if (!m_store)
        return;
    const ClipboardItem* found = m_store->item(id);
    if (!found)
        return;
    const ClipboardItem item = *found; // the pointer lasts only until the next change
    pasteService().paste(item);
}

void FavoritesViewModel::toggleSelectionMode()
{
    setAnimation(Animation::quick);
    if (m_selection.isSelectionMode())
        clearSelection();
    else
        publish(m_selection.selectedIds(), m_selection.setSelectionMode(true));
}

void FavoritesViewModel::selectAll()
{
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    const MultiSelection::IdList none({});
    publish(before, m_selection.selectAll(m_list ? static_cast<const MultiSelection::Order&>(*m_list) : none));
}

QList<ClipboardItem> FavoritesViewModel::selectedItems() const
{
    QList<ClipboardItem> items;
    if (!m_list || !m_store || m_selection.count() == 0)
        return items;
    for (const QUuid& id : m_list->ids()) {
        if (!m_selection.contains(id))
            continue;
        if (const ClipboardItem* item = m_store->item(id))
            items.append(*item);
    }
    return items;
}

void FavoritesViewModel::copySelected()
{
    const QList<ClipboardItem> items = selectedItems();
    if (items.isEmpty())
        return;
    pasteService().copy(items, itemSeparator);
    setAnimation(Animation::quick);
    clearSelection();
}

void FavoritesViewModel::deleteSelected()
{
    setAnimation(Animation::removal);
    const QSet<QUuid> selected = m_selection.selectedIds();
    if (m_store)
        m_store->deleteItems(selected);
    publish(selected, m_selection.clear());
}

void FavoritesViewModel::pasteSelected()
{
    const QList<ClipboardItem> items = selectedItems();
    if (items.isEmpty())
        return;
    pasteService().paste(items, itemSeparator);
    setAnimation(Animation::none);
    clearSelection();
}

void FavoritesViewModel::done()
{
    setAnimation(Animation::quick);
    clearSelection();
}

bool FavoritesViewModel::escapePressed()
{
    if (m_actionRow.id()) {
        // Closed by Escape, not by a click: nothing for the reopen guard to hold back.
        setAnimation(Animation::rowSpring);
        setActiveActionItem(std::nullopt);
        return true;
    }
    setAnimation(Animation::none);
    setSelectedItem(std::nullopt);
    clearSelection();
    return true;
}

bool FavoritesViewModel::returnPressed()
{
    if (!isBarShown() || m_selection.count() == 0)
        return false;
    pasteSelected();
    return true;
}

void FavoritesViewModel::viewDisappeared()
{
    setAnimation(Animation::none);
    setActiveActionItem(std::nullopt);
}

void FavoritesViewModel::windowWillOpen()
{
    // An open action row stays open.
    setAnimation(Animation::none);
    setSelectedItem(std::nullopt);
    clearSelection();
    reloadInterfaceStyle();
}

void FavoritesViewModel::reloadInterfaceStyle()
{
    const InterfaceStyle style = loadInterfaceStyle();
    if (style == m_interfaceStyle)
        return;
    setAnimation(Animation::quick);
    setInterfaceStyle(style);
}

QString FavoritesViewModel::selectButtonText() const
{
    return isSelectionMode() ? QStringLiteral("Done") : QStringLiteral("Select");
}

QString FavoritesViewModel::selectButtonSymbol() const
{
    return isSelectionMode() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
}

QString FavoritesViewModel::selectButtonTooltip() const
{
    return isSelectionMode() ? QStringLiteral("Exit selection mode")
                             : QStringLiteral("Select multiple items to paste or copy");
}

QString FavoritesViewModel::selectButtonAccessibleName() const
{
    return isSelectionMode() ? QStringLiteral("Done, exit selection mode") : QStringLiteral("Select multiple items");
}

QString FavoritesViewModel::selectButtonAccessibleHint() const
{
    return isSelectionMode() ? QStringLiteral("Exits multi-selection mode")
                             : QStringLiteral("Allows choosing multiple favorite items to copy, delete, or paste");
}

QString FavoritesViewModel::title() { return QStringLiteral("Favorites"); }
QString FavoritesViewModel::emptyTitle() { return QStringLiteral("No favorites yet"); }
QString FavoritesViewModel::emptyMessage()
{
    return QStringLiteral("Star items in your clipboard to\nkeep them here permanently.");
}

QString FavoritesViewModel::textOf(const std::optional<QUuid>& id)
{
    return id ? uuidString(*id) : QString();
}

QStringList FavoritesViewModel::selectedItemIdTexts() const
{
    QStringList texts;
    texts.reserve(m_selection.count());
    for (const QUuid& id : m_selection.selectedIds())
        texts.append(uuidString(id));
    texts.sort();
    return texts;
}

void FavoritesViewModel::withId(const QString& text, const std::function<void(const QUuid&)>& step)
{
    const QUuid id = QUuid::fromString(text);
    if (!id.isNull())
        step(id);
}

// The QML-facing forms take the ids as the cards show them.
void FavoritesViewModel::select(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { select(uuid); });
}
void FavoritesViewModel::toggleMultiSelect(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleMultiSelect(uuid); });
}
void FavoritesViewModel::selectRange(const QString& target)
{
    withId(target, [this](const QUuid& uuid) { selectRange(uuid); });
}
void FavoritesViewModel::toggleActionItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleActionItem(uuid); });
}
void FavoritesViewModel::togglePin(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { togglePin(uuid); });
}
void FavoritesViewModel::toggleFavorite(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleFavorite(uuid); });
}
void FavoritesViewModel::deleteItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { deleteItem(uuid); });
}
void FavoritesViewModel::paste(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { paste(uuid); });
}

} // namespace pastrelo
