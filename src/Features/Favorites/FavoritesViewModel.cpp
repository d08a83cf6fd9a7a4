#include "FavoritesViewModel.h"

#include "FavoritesListModel.h"

#include "Features/ClipboardHistory/SelectButtonTexts.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"
#include "Services/PasteService.h"
#include "Services/Scheduler.h"

namespace pastrelo {
namespace {

constexpr SelectButtonTexts::Listed listedFavorites{"items", "favorite items"};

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
    : StoreListViewModel({environment.pasteService, environment.scheduler}, parent)
    , m_environment(std::move(environment))
    , m_batchBar(new BatchActionBarModel(this))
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

InterfaceStyle FavoritesViewModel::loadInterfaceStyle() const
{
    return m_environment.interfaceStyle ? m_environment.interfaceStyle()
                                        : SettingsRepository::shared().load().interfaceStyle;
}

void FavoritesViewModel::makeList(ClipboardStore* store)
{
    delete m_list;
    m_list = nullptr;
    if (store) {
        m_list = new FavoritesListModel(*store, this);
        m_list->setRowState({[this](const QUuid& id) { return selectionState().contains(id); },
                             [this](const QUuid& id) { return actionRow().id() == id; },
                             [this](const QUuid& id) { return m_selectedItemId == id; }});
        connect(m_list, &FavoritesListModel::countChanged, this, [this] {
            Q_EMIT favoritesCountChanged();
            updateDerived();
        });
        connect(store, &ClipboardStore::loadingChanged, m_list, [this] { Q_EMIT favoritesCountChanged(); });
    }
    Q_EMIT favoritesCountChanged();
}

const MultiSelection::Order* FavoritesViewModel::order() const
{
    return m_list;
}

void FavoritesViewModel::refreshSelectionRows(const QList<QUuid>& ids)
{
    if (m_list)
        m_list->refreshRows(ids, FavoritesListModel::IsInMultiSelectRole);
}

void FavoritesViewModel::refreshActionRows(const QList<QUuid>& ids)
{
    if (m_list)
        m_list->refreshRows(ids, FavoritesListModel::IsActionsExpandedRole);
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
    return favoritesCount() == 0 && !(store() && store()->isLoading());
}

QString FavoritesViewModel::countBadgeText() const
{
    return QString::number(favoritesCount());
}

void FavoritesViewModel::updateDerived()
{
    m_batchBar->setSelectedCount(selectedCount());
    m_batchBar->setDisplayedCount(favoritesCount());
    StoreListViewModel::updateDerived();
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

void FavoritesViewModel::highlightToggle(const QUuid& id)
{
    setSelectedItem(m_selectedItemId == id ? std::nullopt : std::optional<QUuid>(id));
    // The card stays the anchor even when its highlight went: a Shift-click ranges from it.
    QSet<QUuid> base;
    if (m_selectedItemId)
        base.insert(id);
    selection().setAnchor(id, std::move(base));
}

void FavoritesViewModel::select(const QUuid& id)
{
    if (actionRow().id()) {
        closeActionItem();
        return;
    }
    if (isSelectionMode()) {
        toggleSelection(id);
        return;
    }
    highlightToggle(id);
}

void FavoritesViewModel::paste(const QUuid& id)
{
    setSelectedItem(std::nullopt);
    StoreListViewModel::paste(id);
}

void FavoritesViewModel::toggleSelectionMode()
{
    if (isSelectionMode())
        selection().clear();
    else
        selection().setSelectionMode(true);
}

QList<ClipboardItem> FavoritesViewModel::selectedItems() const
{
    QList<ClipboardItem> items;
    if (!m_list || !store() || selectedCount() == 0)
        return items;
    for (const QUuid& id : m_list->ids()) {
        if (!selectionState().contains(id))
            continue;
        if (const ClipboardItem* item = store()->item(id))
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
    selection().clear();
}

void FavoritesViewModel::pasteSelected()
{
    const QList<ClipboardItem> items = selectedItems();
    if (items.isEmpty())
        return;
    pasteService().paste(items, itemSeparator);
    selection().clear();
}

void FavoritesViewModel::done()
{
    selection().clear();
}

bool FavoritesViewModel::escapePressed()
{
    if (actionRow().id()) {
        // Closed by Escape, not by a click: nothing for the reopen guard to hold back.
        setActiveActionItem(std::nullopt);
        return true;
    }
    setSelectedItem(std::nullopt);
    selection().clear();
    return true;
}

bool FavoritesViewModel::returnPressed()
{
    if (!isBarShown() || selectedCount() == 0)
        return false;
    pasteSelected();
    return true;
}

void FavoritesViewModel::viewDisappeared()
{
    setActiveActionItem(std::nullopt);
}

void FavoritesViewModel::windowWillOpen()
{
    // An open action row stays open.
    setSelectedItem(std::nullopt);
    selection().clear();
    reloadInterfaceStyle();
}

void FavoritesViewModel::reloadInterfaceStyle()
{
    const InterfaceStyle style = loadInterfaceStyle();
    if (style == m_interfaceStyle)
        return;
    setInterfaceStyle(style);
}

QString FavoritesViewModel::selectButtonText() const
{
    return SelectButtonTexts::text(isSelectionMode());
}

QString FavoritesViewModel::selectButtonSymbol() const
{
    return SelectButtonTexts::symbol(isSelectionMode());
}

QString FavoritesViewModel::selectButtonTooltip() const
{
    return SelectButtonTexts::tooltip(isSelectionMode(), listedFavorites);
}

QString FavoritesViewModel::selectButtonAccessibleName() const
{
    return SelectButtonTexts::accessibleName(isSelectionMode(), listedFavorites);
}

QString FavoritesViewModel::selectButtonAccessibleHint() const
{
    return SelectButtonTexts::accessibleHint(isSelectionMode(), listedFavorites);
}

QString FavoritesViewModel::title() { return QStringLiteral("Favorites"); }
QString FavoritesViewModel::emptyTitle() { return QStringLiteral("No favorites yet"); }
QString FavoritesViewModel::emptyMessage()
{
    return QStringLiteral("Star items in your clipboard to\nkeep them here permanently.");
}

void FavoritesViewModel::select(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { select(uuid); });
}

} // namespace pastrelo
