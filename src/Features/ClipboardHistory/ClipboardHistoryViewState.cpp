/*
 * Works out what the history view shows around its rows and turns keys and clicks into view model
 * calls. It keeps two sets of connections: those to the view model, renewed by setViewModel(), and
 * those to the current list and its store, renewed by followList() whenever the store changes.
 * Their signals lead to updateContent() and updateBatchBar(), which compute afresh from the
 * present state instead of tracking differences. An open action row takes precedence: Escape or a
 * card click closes it first and does nothing else.
 */
#include "ClipboardHistoryViewState.h"

#include "Models/ClipboardItem.h"

#include "BatchActionBarModel.h"
#include "ClipboardHistoryListModel.h"
#include "ClipboardHistoryViewModel.h"
#include "SelectButtonTexts.h"

#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

namespace pastrelo {
namespace {

// Given to the tooltip, label and hint, which name what is selected; the button's text and symbol
// depend on the mode alone.
constexpr SelectButtonTexts::Listed listedItems{"items", "items"};

} // namespace

ClipboardHistoryViewState::ClipboardHistoryViewState(QObject* parent)
    : QObject(parent)
    , m_batchBar(new BatchActionBarModel(this))
    , m_interfaceStyle(rawValue(SettingsRepository::shared().load().interfaceStyle))
{
    // The notification can arrive before a view model is set or after it was taken away, so
    // windowWillOpen() tests for one.
    NotificationCenter::defaultCenter().addObserver(Notifications::windowWillOpen, this,
                                                    [this](const Notification&) { windowWillOpen(); });
}

ClipboardHistoryViewState::~ClipboardHistoryViewState() = default;

void ClipboardHistoryViewState::setViewModel(ClipboardHistoryViewModel* model)
{
    if (model == m_viewModel)
        return;
    // Without this the previous model, if it lives on, would keep driving this state, and setting
    // it again later would connect it twice.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Set before the connections, because the query handler below reads the member and not the
    // parameter.
    m_viewModel = model;
    if (model) {
        // Every change of the query, typed or cleared, closes an open action row.
        m_connections << connect(model, &ClipboardHistoryViewModel::searchQueryChanged, this, [this] {
            // The list has taken the new query by now. The content needs its own update here
            // because the row count may not change: in an empty, loaded history, typing "x" leaves
            // 0 rows but turns the content from empty to noResults.
            m_viewModel->closeActionItem();
            updateContent();
        });
        // A change of store replaces the list object, so the connections to the old one have to be
        // made anew.
        m_connections << connect(model, &ClipboardHistoryViewModel::storeChanged, this,
                                 &ClipboardHistoryViewState::followList);
        // Signal to signal: the padding and the button's texts are computed when read, so telling
        // the view to read them again is enough.
        m_connections << connect(model, &ClipboardHistoryViewModel::isSelectionModeChanged, this,
                                 &ClipboardHistoryViewState::selectionChanged);
        m_connections << connect(model, &ClipboardHistoryViewModel::isBatchBarShownChanged, this,
                                 &ClipboardHistoryViewState::selectionChanged);
        m_connections << connect(model, &ClipboardHistoryViewModel::selectedItemIDsChanged, this,
                                 &ClipboardHistoryViewState::updateBatchBar);
    }
    // Runs for a null model too, where it drops the old list's connections and sets the content to
    // empty. Content and counts are therefore current before the two signals go out.
    followList();
    Q_EMIT viewModelChanged();
    Q_EMIT selectionChanged();
}

bool ClipboardHistoryViewState::isSelectionMode() const
{
    return m_viewModel && m_viewModel->isSelectionMode();
}

int ClipboardHistoryViewState::listBottomPadding() const
{
    return m_viewModel && m_viewModel->isBatchBarShown() ? batchBarClearance : 0;
}

QString ClipboardHistoryViewState::selectButtonText() const
{
    return SelectButtonTexts::text(isSelectionMode());
}

QString ClipboardHistoryViewState::selectButtonSymbol() const
{
    return SelectButtonTexts::symbol(isSelectionMode());
}

QString ClipboardHistoryViewState::selectButtonTooltip() const
{
    return SelectButtonTexts::tooltip(isSelectionMode(), listedItems);
}

QString ClipboardHistoryViewState::selectButtonLabel() const
{
    return SelectButtonTexts::accessibleName(isSelectionMode(), listedItems);
}

QString ClipboardHistoryViewState::selectButtonHint() const
{
    return SelectButtonTexts::accessibleHint(isSelectionMode(), listedItems);
}

// Only noResults is told apart. While the list is shown, this and the two functions below give the
// texts of an empty history.
QString ClipboardHistoryViewState::emptyTitle() const
{
    return m_content == Content::noResults ? QStringLiteral("No results") : QStringLiteral("No clipboard history");
}

QString ClipboardHistoryViewState::emptyMessage() const
{
    return m_content == Content::noResults ? QStringLiteral("Try another search term.")
                                           : QStringLiteral("Copied text, URLs, and images\nwill appear here.");
}

QString ClipboardHistoryViewState::emptySymbol() const
{
    return m_content == Content::noResults ? QStringLiteral("magnifyingglass") : QStringLiteral("doc.on.clipboard");
}

// Takes one step for each press: the first closes an open action row and keeps the selection, the
// next clears the selection. Without a model nothing happens, but the result is still
// clearedSelection.
ClipboardHistoryViewState::EscapeResult ClipboardHistoryViewState::escape()
{
    if (!m_viewModel)
        return EscapeResult::clearedSelection;
    if (m_viewModel->activeActionItemId()) {
        m_viewModel->closeActionItem();
        return EscapeResult::closedActionRow;
    }
    m_viewModel->clearSelection();
    return EscapeResult::clearedSelection;
}

// True means that the key was used for a paste; on false nothing was done and the caller can still
// handle it. The batch bar decides, given whether it is shown.
bool ClipboardHistoryViewState::returnPressed()
{
    if (!m_viewModel || !m_batchBar->acceptsReturn(m_viewModel->isBatchBarShown()))
        return false;
    m_viewModel->pasteSelected();
    return true;
}

void ClipboardHistoryViewState::selectButtonClicked()
{
    if (!m_viewModel)
        return;
    m_viewModel->closeActionItem();
    // With the mode on, the click goes through clearSelection(), so the selected items are dropped
    // as well.
    if (m_viewModel->isSelectionMode())
        m_viewModel->clearSelection();
    else
        m_viewModel->setSelectionMode(true);
}

void ClipboardHistoryViewState::clearAllClicked()
{
    if (!m_viewModel)
        return;
    m_viewModel->closeActionItem();
    m_viewModel->clearAll();
}

void ClipboardHistoryViewState::cardClicked(const QString& id)
{
    if (!m_viewModel)
        return;
    // With an action row open, the click only closes it: pasting takes a second click.
    if (m_viewModel->activeActionItemId()) {
        m_viewModel->closeActionItem();
        return;
    }
    m_viewModel->selectItem(id);
}

namespace {
// The item has no empty form, so it is read in place rather than through value<>().
const ClipboardItem* itemIn(const QVariant& value)
{
    // The type must match exactly; no conversion is tried. The pointer leads into the variant
    // itself, so it is good only while that variant lives unchanged.
    return value.metaType() == QMetaType::fromType<ClipboardItem>() ? static_cast<const ClipboardItem*>(value.constData())
                                                                     : nullptr;
}
} // namespace

QString ClipboardHistoryViewState::idOf(const QVariant& item)
{
    const ClipboardItem* value = itemIn(item);
    // A variant holding something else, or nothing, gives an empty string.
    return value ? value->idString() : QString();
}

void ClipboardHistoryViewState::viewDisappeared()
{
    // The selection and the search text stay for when the view comes back; windowWillOpen() is
    // what clears the selection.
    if (m_viewModel)
        m_viewModel->closeActionItem();
}

void ClipboardHistoryViewState::windowWillOpen()
{
    if (m_viewModel)
        m_viewModel->clearSelection();
    // The style is otherwise read only at construction, so this is where a setting changed in the
    // meantime is picked up.
    reloadInterfaceStyle();
}

void ClipboardHistoryViewState::reloadInterfaceStyle()
{
    const QString style = rawValue(SettingsRepository::shared().load().interfaceStyle);
    if (style == m_interfaceStyle)
        return;
    m_interfaceStyle = style;
    Q_EMIT interfaceStyleChanged();
}

void ClipboardHistoryViewState::followList()
{
    // Disconnecting a connection that was never made or has already gone does nothing, so the
    // first call needs no test. The store's connection must be cut explicitly, since a store can
    // outlive the list it was reached through.
    disconnect(m_listConnection);
    disconnect(m_loadingConnection);
    disconnect(m_completenessConnection);
    if (ClipboardHistoryListModel* list = m_viewModel ? m_viewModel->displayedList() : nullptr) {
        m_completenessConnection = connect(list, &ClipboardHistoryListModel::resultCompleteChanged, this,
                                           &ClipboardHistoryViewState::updateContent);
        m_listConnection = connect(list, &ClipboardHistoryListModel::countChanged, this, [this] {
            updateContent();
            updateBatchBar();
        });
        if (ClipboardStore* store = list->store())
            m_loadingConnection =
                connect(store, &ClipboardStore::loadingChanged, this, &ClipboardHistoryViewState::updateContent);
    }
    // Needed even with everything connected: the signals tell later changes, not the state the new
    // list already has.
    updateContent();
    updateBatchBar();
}

// Rows win over the search text, and a wait for rows counts as rows. With 0 rows and the query "x"
// the content is list while the store loads and noResults once it is done; with no query it ends
// as empty.
void ClipboardHistoryViewState::updateContent()
{
    Content content = Content::empty;
    const ClipboardHistoryListModel* list = m_viewModel ? m_viewModel->displayedList() : nullptr;
    // While the rest of the history is still being read, or the search forms of some rows are
    // still being made, nothing shown is not "nothing there": the list stays, empty for a moment,
    // rather than a placeholder that the rows then replace.
    if (list
        && (list->rowCount() > 0 || !list->isResultComplete() || (list->store() && list->store()->isLoading())))
        content = Content::list;
    else if (m_viewModel && !m_viewModel->searchQuery().isEmpty()) // spaces count as text here
        content = Content::noResults;
    // Many signals lead here without changing the outcome, such as a count going from 5 to 6, so
    // only a real change is announced.
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

void ClipboardHistoryViewState::updateBatchBar()
{
    const ClipboardHistoryListModel* list = m_viewModel ? m_viewModel->displayedList() : nullptr;
    // The selection may include items the search hides, so this count can exceed the displayed
    // one: 3 selected with 1 row left by the query gives 3 and 1.
    m_batchBar->setSelectedCount(m_viewModel ? m_viewModel->selectedCount() : 0);
    m_batchBar->setDisplayedCount(list ? list->rowCount() : 0);
}

} // namespace pastrelo
