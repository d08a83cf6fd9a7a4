#include "ClipboardHistoryViewModel.h"

#include "ClipboardHistoryListModel.h"
#include "EngagementPrompt.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Platform/UserDefaults.h"
#include "Services/PasteService.h"
#include "Services/Scheduler.h"
#include "Services/SearchService.h"

#include <QDesktopServices>

#include <algorithm>
#include <cmath>

namespace pastrelo {
namespace {

const QString itemSeparator = QStringLiteral("\n");

QUuid idFrom(const QString& text)
{
    return QUuid::fromString(text);
}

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

} // namespace

ClipboardHistoryViewModel::ClipboardHistoryViewModel(QObject* parent)
    : ClipboardHistoryViewModel(nullptr, Environment(), parent)
{
}

ClipboardHistoryViewModel::ClipboardHistoryViewModel(ClipboardStore* store, QObject* parent)
    : ClipboardHistoryViewModel(store, Environment(), parent)
{
}

ClipboardHistoryViewModel::ClipboardHistoryViewModel(ClipboardStore* store, Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    setStore(store);
}

ClipboardHistoryViewModel::~ClipboardHistoryViewModel() = default;

PasteService& ClipboardHistoryViewModel::pasteService() const
{
    return m_environment.pasteService ? *m_environment.pasteService : PasteService::shared();
}

UserDefaults& ClipboardHistoryViewModel::defaults() const
{
    return m_environment.defaults ? *m_environment.defaults : UserDefaults::standard();
}

Scheduler& ClipboardHistoryViewModel::scheduler() const
{
    return m_environment.scheduler ? *m_environment.scheduler : Scheduler::system();
}

void ClipboardHistoryViewModel::setStore(ClipboardStore* store)
{
    if (store == m_store && (m_list != nullptr) == (store != nullptr))
        return;
    delete m_list;
    m_list = nullptr;
    m_store = store;
    if (store) {
        m_list = new ClipboardHistoryListModel(*store, this);
        m_list->setRowState({[this](const QUuid& id) { return m_selection.contains(id); },
                             [this](const QUuid& id) { return m_actionRow.id() == id; }});
        m_list->setQuery(m_searchQuery);
        connect(m_list, &ClipboardHistoryListModel::countChanged, this, &ClipboardHistoryViewModel::updateDerived);
        connect(m_list, &ClipboardHistoryListModel::storeReloaded, this,
                &ClipboardHistoryViewModel::startSearchWarmUp);
        // A history loaded in the background grows by appended rows, not by a reload.
        connect(store, &ClipboardStore::loadingFinished, m_list, [this] { startSearchWarmUp(); });
        startSearchWarmUp();
    }
    updateDerived();
    Q_EMIT storeChanged();
}

QAbstractListModel* ClipboardHistoryViewModel::displayedItems() const
{
    return m_list;
}

QList<ClipboardItem> ClipboardHistoryViewModel::displayedItemsInOrder() const
{
    QList<ClipboardItem> items;
    if (!m_list || !m_store)
        return items;
    for (const QUuid& id : m_list->ids())
        items.append(*m_store->item(id));
    return items;
}

// Once the history is in memory, its comparable forms are worked out off the main thread,
// so the first query the user types only has to scan them.
void ClipboardHistoryViewModel::startSearchWarmUp()
{
    if (!m_store || m_store->items().isEmpty() || !m_searchQuery.trimmed().isEmpty())
        return;
    m_warmUp = SearchService::prepareInBackground(m_store->items());
}

void ClipboardHistoryViewModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    if (m_list)
        m_list->setQuery(query);
    Q_EMIT searchQueryChanged();
}

void ClipboardHistoryViewModel::setShowEngagementPrompt(bool show)
{
    if (show == m_showEngagementPrompt)
        return;
    m_showEngagementPrompt = show;
    Q_EMIT showEngagementPromptChanged();
}

void ClipboardHistoryViewModel::setAnimation(Animation animation)
{
    if (animation == m_animation)
        return;
    m_animation = animation;
    Q_EMIT animationChanged();
}

void ClipboardHistoryViewModel::setSelectionMode(bool on)
{
    setAnimation(Animation::quick);
    publish(m_selection.setSelectionMode(on), {});
}

bool ClipboardHistoryViewModel::allSelected() const
{
    return m_selection.count() == (m_list ? m_list->count() : 0);
}

void ClipboardHistoryViewModel::updateDerived()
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

void ClipboardHistoryViewModel::publish(MultiSelection::Changes changes, const QList<QUuid>& touched)
{
    if (changes.testFlag(MultiSelection::Part::selectedIds)) {
        if (m_list)
            m_list->refreshRows(touched, ClipboardHistoryListModel::IsInMultiSelectRole);
        Q_EMIT selectedItemIDsChanged();
    }
    if (changes.testFlag(MultiSelection::Part::anchor))
        Q_EMIT anchorItemIDChanged();
    if (changes.testFlag(MultiSelection::Part::selectionMode))
        Q_EMIT isSelectionModeChanged();
    updateDerived();
}

void ClipboardHistoryViewModel::publishStep(const QSet<QUuid>& before, MultiSelection::Changes changes)
{
    const bool changedIds = changes.testFlag(MultiSelection::Part::selectedIds);
    publish(changes, changedIds ? difference(before, m_selection.selectedIds()) : QList<QUuid>());
}

void ClipboardHistoryViewModel::setActiveActionItem(std::optional<QUuid> id)
{
    QList<QUuid> rows;
    if (m_actionRow.id())
        rows.append(*m_actionRow.id());
    if (!m_actionRow.set(id))
        return;
    if (id)
        rows.append(*id);
    if (m_list)
        m_list->refreshRows(rows, ClipboardHistoryListModel::IsActionsExpandedRole);
    Q_EMIT activeActionItemIDChanged();
}

void ClipboardHistoryViewModel::toggleSelection(const QUuid& id)
{
    setAnimation(Animation::quick);
    publish(m_selection.toggle(id), {id});
}

void ClipboardHistoryViewModel::selectRange(const QUuid& target)
{
    if (!m_list)
        return;
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    publishStep(before, m_selection.selectRange(target, *m_list));
}

void ClipboardHistoryViewModel::selectAll()
{
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    const MultiSelection::IdList none({});
    publishStep(before, m_selection.selectAll(m_list ? static_cast<const MultiSelection::Order&>(*m_list) : none));
}

void ClipboardHistoryViewModel::clearSelection()
{
    setAnimation(Animation::quick);
    const QSet<QUuid> before = m_selection.selectedIds();
    publishStep(before, m_selection.clear());
    setActiveActionItem(std::nullopt);
}

void ClipboardHistoryViewModel::toggleActionItem(const QUuid& id)
{
    if (m_actionRow.isHeldBack(id, scheduler().now()))
        return;
    setAnimation(Animation::rowSpring);
    setActiveActionItem(m_actionRow.toggled(id));
}

void ClipboardHistoryViewModel::closeActionItem()
{
    if (!m_actionRow.recordClose(scheduler().now()))
        return;
    setAnimation(Animation::rowSpring);
    setActiveActionItem(std::nullopt);
}

void ClipboardHistoryViewModel::pasteItem(const QUuid& id)
{
    if (!m_store)
        return;
    const ClipboardItem* found = m_store->item(id);
    if (!found)
        return;
    const ClipboardItem item = *found; // the pointer lasts only until the next change
    pasteService().paste(item);
    checkEngagement();
}

void ClipboardHistoryViewModel::selectItem(const QUuid& id)
{
    setAnimation(Animation::quick);
    publish(m_selection.dropAnchor(), {});
    setActiveActionItem(std::nullopt);
    pasteItem(id);
}

void ClipboardHistoryViewModel::paste(const QUuid& id)
{
    setAnimation(Animation::quick);
    publish(m_selection.dropAnchor(), {});
    pasteItem(id);
}

void ClipboardHistoryViewModel::togglePin(const QUuid& id)
{
    if (!m_store || !m_store->item(id))
        return;
    setAnimation(Animation::none);
    m_store->togglePin(id);
}

void ClipboardHistoryViewModel::toggleFavorite(const QUuid& id)
{
    if (!m_store)
        return;
    setAnimation(Animation::none);
    m_store->toggleFavorite(id);
}

void ClipboardHistoryViewModel::deleteItem(const QUuid& id)
{
    if (!m_store)
        return;
    setAnimation(Animation::removal);
    m_store->deleteItem(id);
}

void ClipboardHistoryViewModel::clearAll()
{
    if (!m_store)
        return;
    setAnimation(Animation::removal);
    m_store->clearAll();
}

QList<ClipboardItem> ClipboardHistoryViewModel::orderedSelection() const
{
    QList<ClipboardItem> items;
    if (!m_store)
        return items;
    std::vector<qsizetype> shown;
    std::vector<qsizetype> hidden;
    for (const QUuid& id : m_selection.selectedIds()) {
        if (const std::optional<qsizetype> row = m_store->rowOf(id))
            (m_list && m_list->positionOf(id) ? shown : hidden).push_back(*row);
    }
    std::sort(shown.begin(), shown.end());
    std::sort(hidden.begin(), hidden.end());
    items.reserve(static_cast<qsizetype>(shown.size() + hidden.size()));
    for (const std::vector<qsizetype>* rows : {&shown, &hidden}) {
        for (const qsizetype row : *rows)
            items.append(m_store->items().at(row));
    }
    return items;
}

void ClipboardHistoryViewModel::copySelected()
{
    const QList<ClipboardItem> items = orderedSelection();
    if (items.isEmpty())
        return;
    setAnimation(Animation::none);
    pasteService().copy(items, itemSeparator);
    clearSelection();
}

void ClipboardHistoryViewModel::pasteSelected()
{
    const QList<ClipboardItem> items = orderedSelection();
    if (items.isEmpty())
        return;
    setAnimation(Animation::none);
    pasteService().paste(items, itemSeparator);
    checkEngagement();
    clearSelection();
}

void ClipboardHistoryViewModel::deleteSelected()
{
    setAnimation(Animation::removal);
    const QSet<QUuid> selected = m_selection.selectedIds();
    if (m_store)
        m_store->deleteItems(selected);
    publishStep(selected, m_selection.clear());
}

bool ClipboardHistoryViewModel::isSelected(const QString& id) const
{
    return m_selection.contains(idFrom(id));
}

void ClipboardHistoryViewModel::checkEngagement()
{
    using namespace EngagementPrompt;
    UserDefaults& values = defaults();
    if (values.boolean(hasSeenEngagementPromptKey).value_or(false))
        return;
    const double stored = values.number(successfulPasteCountKey).value_or(0);
    const double count = (std::isfinite(stored) ? std::floor(stored) : 0) + 1;
    values.setNumber(successfulPasteCountKey, count);
    if (count < pastesBeforePrompt)
        return;
    // Written before the delay: the prompt fires once, even if the program quits meanwhile.
    values.setBoolean(hasSeenEngagementPromptKey, true);
    scheduler().after(promptDelay, this, [this] { showEngagementStep(); });
}

void ClipboardHistoryViewModel::showEngagementStep()
{
    if (m_environment.installedFromStore && m_environment.installedFromStore()) {
        if (m_environment.requestStoreReview)
            m_environment.requestStoreReview();
        return;
    }
    setShowEngagementPrompt(true);
}

void ClipboardHistoryViewModel::shareOnReddit()
{
    if (const std::optional<QUrl> link = EngagementPrompt::redditShareLink()) {
        if (m_environment.openUrl)
            m_environment.openUrl(*link);
        else
            QDesktopServices::openUrl(*link);
    }
    dismissEngagementPrompt();
}

void ClipboardHistoryViewModel::shareOnFacebook()
{
    if (const std::optional<QUrl> link = EngagementPrompt::facebookShareLink()) {
        if (m_environment.openUrl)
            m_environment.openUrl(*link);
        else
            QDesktopServices::openUrl(*link);
    }
    dismissEngagementPrompt();
}

void ClipboardHistoryViewModel::dismissEngagementPrompt()
{
    setShowEngagementPrompt(false);
}

QString ClipboardHistoryViewModel::engagementTitle() { return EngagementPrompt::title; }
QString ClipboardHistoryViewModel::engagementMessage() { return EngagementPrompt::message; }
QString ClipboardHistoryViewModel::shareOnRedditText() { return EngagementPrompt::shareOnRedditButton; }
QString ClipboardHistoryViewModel::shareOnFacebookText() { return EngagementPrompt::shareOnFacebookButton; }
QString ClipboardHistoryViewModel::maybeLaterText() { return EngagementPrompt::maybeLaterButton; }

QString ClipboardHistoryViewModel::textOf(const std::optional<QUuid>& id)
{
    return id ? uuidString(*id) : QString();
}

QStringList ClipboardHistoryViewModel::selectedItemIdTexts() const
{
    QStringList texts;
    texts.reserve(m_selection.count());
    for (const QUuid& id : m_selection.selectedIds())
        texts.append(uuidString(id));
    texts.sort();
    return texts;
}

void ClipboardHistoryViewModel::withId(const QString& text, const std::function<void(const QUuid&)>& step)
{
    const QUuid id = idFrom(text);
    if (!id.isNull())
        step(id);
}

// The QML-facing forms take the ids as the rows show them.
void ClipboardHistoryViewModel::selectItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { selectItem(uuid); });
}
void ClipboardHistoryViewModel::paste(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { paste(uuid); });
}
void ClipboardHistoryViewModel::togglePin(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { togglePin(uuid); });
}
void ClipboardHistoryViewModel::toggleFavorite(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleFavorite(uuid); });
}
void ClipboardHistoryViewModel::toggleActionItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleActionItem(uuid); });
}
void ClipboardHistoryViewModel::toggleSelection(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { toggleSelection(uuid); });
}
void ClipboardHistoryViewModel::selectRange(const QString& target)
{
    withId(target, [this](const QUuid& uuid) { selectRange(uuid); });
}
void ClipboardHistoryViewModel::deleteItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { deleteItem(uuid); });
}

} // namespace pastrelo
