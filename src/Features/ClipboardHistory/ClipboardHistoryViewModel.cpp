/*
 * Carries out the history tab's commands and counts its pastes towards a one-time prompt. The base
 * class reaches the rows through makeList(), order() and the two refresh functions, which all work
 * on one list model that is replaced with the store. Batch copy and paste take their items from
 * orderedSelection() and hand them to the paste service. itemPasted() keeps its count in the user
 * defaults and, at the threshold, schedules showEngagementStep(), whose alert gets working buttons
 * only after engagementPromptShown() has started the timer and it has run out.
 */
#include "ClipboardHistoryViewModel.h"

#include "ClipboardHistoryListModel.h"
#include "EngagementPrompt.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Platform/UserDefaults.h"
#include "Services/PasteService.h"
#include "Services/Scheduler.h"

#include <QDesktopServices>

#include <algorithm>
#include <cmath>

namespace pastrelo {
namespace {

const QString itemSeparator = QStringLiteral("\n");

} // namespace

ClipboardHistoryViewModel::ClipboardHistoryViewModel(QObject* parent)
    : ClipboardHistoryViewModel(nullptr, Environment(), parent)
{
}

ClipboardHistoryViewModel::ClipboardHistoryViewModel(ClipboardStore* store, QObject* parent)
    : ClipboardHistoryViewModel(store, Environment(), parent)
{
}

// The base is initialised before m_environment, so the service and scheduler pointers are read out
// of the parameter before it is moved from.
ClipboardHistoryViewModel::ClipboardHistoryViewModel(ClipboardStore* store, Environment environment, QObject* parent)
    : StoreListViewModel({environment.pasteService, environment.scheduler}, parent)
    , m_environment(std::move(environment))
{
    m_armEngagementButtons.setSingleShot(true);
    m_armEngagementButtons.setInterval(EngagementPrompt::buttonsArmDelay);
    // The flag is read when the timer fires, not when it starts, so a prompt hidden by then leaves
    // its buttons disarmed.
    connect(&m_armEngagementButtons, &QTimer::timeout, this, [this] { setEngagementButtonsArmed(m_showEngagementPrompt); });
    // Comes last, when the timer and environment are ready and virtual calls reach this class's
    // makeList(); from the base constructor they would not.
    setStore(store);
}

ClipboardHistoryViewModel::~ClipboardHistoryViewModel() = default;

UserDefaults& ClipboardHistoryViewModel::defaults() const
{
    return m_environment.defaults ? *m_environment.defaults : UserDefaults::standard();
}

void ClipboardHistoryViewModel::makeList(ClipboardStore* store)
{
    delete m_list;
    // A null store returns before a new list exists, so the pointer must not keep the deleted one:
    // the functions below tell "no list" by null.
    m_list = nullptr;
    if (!store)
        return;
    m_list = new ClipboardHistoryListModel(*store, this);
    // The list asks these at the time a row is read and keeps no copy. It cannot notice a change
    // by itself, which is why refreshSelectionRows() and refreshActionRows() have to announce one.
    m_list->setRowState({[this](const QUuid& id) { return selectionState().contains(id); },
                         [this](const QUuid& id) { return actionRow().id() == id; }});
    // The search text outlives a change of store, so the new list starts filtered by it. This
    // happens before the connection below, so updateDerived() is not called for this first
    // filtering.
    m_list->setQuery(m_searchQuery);
    connect(m_list, &ClipboardHistoryListModel::countChanged, this, &ClipboardHistoryViewModel::updateDerived);
}

// The pointer is valid until the next makeList(), which deletes the list behind it.
const MultiSelection::Order* ClipboardHistoryViewModel::order() const
{
    return m_list;
}

void ClipboardHistoryViewModel::refreshSelectionRows(const QList<QUuid>& ids)
{
    if (m_list)
        m_list->refreshRows(ids, ClipboardHistoryListModel::IsInMultiSelectRole);
}

void ClipboardHistoryViewModel::refreshActionRows(const QList<QUuid>& ids)
{
    if (m_list)
        m_list->refreshRows(ids, ClipboardHistoryListModel::IsActionsExpandedRole);
}

QAbstractListModel* ClipboardHistoryViewModel::displayedItems() const
{
    return m_list;
}

QFuture<void> ClipboardHistoryViewModel::searchWarmUp() const
{
    // Without a list the future has already finished, so a caller waiting on it goes straight on.
    return m_list ? m_list->searchIndex().whenMade() : QtFuture::makeReadyFuture();
}

// Compares the text as typed, while the list compares normal forms: a change that normalising
// removes is still announced but leaves the rows alone. The list takes the query before the
// signal, so receivers find the new rows.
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
    if (!show) {
        // Timer and buttons are reset before the signal, so receivers never see a hidden prompt
        // with armed buttons. Showing does not start the timer; that waits for
        // engagementPromptShown().
        m_armEngagementButtons.stop();
        setEngagementButtonsArmed(false);
    }
    Q_EMIT showEngagementPromptChanged();
}

void ClipboardHistoryViewModel::engagementPromptShown()
{
    setEngagementButtonsArmed(false);
    // Starting a running timer restarts it, so a repeated call gives the full delay again.
    m_armEngagementButtons.start();
}

void ClipboardHistoryViewModel::setEngagementButtonsArmed(bool armed)
{
    if (armed == m_engagementButtonsArmed)
        return;
    m_engagementButtonsArmed = armed;
    Q_EMIT engagementButtonsArmedChanged();
}

void ClipboardHistoryViewModel::setSelectionMode(bool on)
{
    selection().setSelectionMode(on);
}

void ClipboardHistoryViewModel::clearSelection()
{
    selection().clear();
    setActiveActionItem(std::nullopt);
}

void ClipboardHistoryViewModel::selectItem(const QUuid& id)
{
    selection().dropAnchor();
    setActiveActionItem(std::nullopt);
    pasteItem(id);
}

void ClipboardHistoryViewModel::selectItem(const QString& id)
{
    withId(id, [this](const QUuid& uuid) { selectItem(uuid); });
}

void ClipboardHistoryViewModel::clearAll()
{
    if (!store())
        return;
    store()->clearAll();
}

// Sorts by store row, which is also the display order within each group. With shown items selected
// in rows 4 and 2 and a hidden one in row 1, the result is rows 2, 4, 1. Without a list every item
// counts as hidden.
QList<ClipboardItem> ClipboardHistoryViewModel::orderedSelection() const
{
    QList<ClipboardItem> items;
    if (!store())
        return items;
    std::vector<qsizetype> shown;
    std::vector<qsizetype> hidden;
    for (const QUuid& id : selectedItemIds()) {
        // An id the store no longer knows has no row and is skipped here, so the result can be
        // shorter than the selection.
        if (const std::optional<qsizetype> row = store()->rowOf(id))
            (m_list && m_list->positionOf(id) ? shown : hidden).push_back(*row);
    }
    std::sort(shown.begin(), shown.end());
    std::sort(hidden.begin(), hidden.end());
    items.reserve(static_cast<qsizetype>(shown.size() + hidden.size()));
    for (const std::vector<qsizetype>* rows : {&shown, &hidden}) {
        for (const qsizetype row : *rows)
            items.append(store()->items().at(row));
    }
    return items;
}

void ClipboardHistoryViewModel::copySelected()
{
    // The items are taken before clearSelection() empties what they are worked out from. With
    // nothing to copy, the selection and the open row stay as they are.
    const QList<ClipboardItem> items = orderedSelection();
    if (items.isEmpty())
        return;
    pasteService().copy(items, itemSeparator);
    clearSelection();
}

void ClipboardHistoryViewModel::pasteSelected()
{
    const QList<ClipboardItem> items = orderedSelection();
    if (items.isEmpty())
        return;
    pasteService().paste(items, itemSeparator);
    // A batch counts as one paste, however many items it holds; copySelected() counts none.
    itemPasted();
    clearSelection();
}

bool ClipboardHistoryViewModel::isSelected(const QString& id) const
{
    // Text that is no UUID becomes the null id, which is then looked up like another.
    return selectionState().contains(QUuid::fromString(id));
}

void ClipboardHistoryViewModel::itemPasted()
{
    using namespace EngagementPrompt;
    UserDefaults& values = defaults();
    if (values.boolean(hasSeenEngagementPromptKey).value_or(false))
        return;
    const double stored = values.number(successfulPasteCountKey).value_or(0);
    // A stored value that is not finite counts as 0 and a fraction is dropped: 2.7 gives 3, NaN
    // gives 1.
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
    // A store installation never gets the share alert, even when no review callback is set;
    // without the first callback the alert is the default.
    if (m_environment.installedFromStore && m_environment.installedFromStore()) {
        if (m_environment.requestStoreReview)
            m_environment.requestStoreReview();
        return;
    }
    setShowEngagementPrompt(true);
}

void ClipboardHistoryViewModel::openShareLink(const std::optional<QUrl>& link)
{
    // A missing link opens nothing, yet the prompt is dismissed all the same.
    if (link) {
        if (m_environment.openUrl)
            m_environment.openUrl(*link);
        else
            QDesktopServices::openUrl(*link);
    }
    dismissEngagementPrompt();
}

void ClipboardHistoryViewModel::shareOnReddit()
{
    openShareLink(EngagementPrompt::redditShareLink());
}

void ClipboardHistoryViewModel::shareOnFacebook()
{
    openShareLink(EngagementPrompt::facebookShareLink());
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

} // namespace pastrelo
