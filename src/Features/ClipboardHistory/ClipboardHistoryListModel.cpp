#include "ClipboardHistoryListModel.h"

#include "ItemCardRules.h"
#include "SensitiveDisplayPolicy.h"

#include "Core/Clipboard/ClipboardNormalizer.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/RowRuns.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/Security/SensitiveDataDetector.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

namespace pastrelo {
namespace {

using Rows = std::vector<qsizetype>;

// The part of ascending `rows` that lies within [from, to], as indices [first, end).
std::pair<qsizetype, qsizetype> rangeOf(const Rows& rows, qsizetype from, qsizetype to)
{
    const auto first = std::lower_bound(rows.begin(), rows.end(), from);
    const auto end = std::upper_bound(first, rows.end(), to);
    return {first - rows.begin(), end - rows.begin()};
}

// Puts the entries of store rows [first, last] where the store moves them, before the rows
// are renumbered: ascending rows stay ascending.
void rotateBlock(Rows& rows, qsizetype first, qsizetype last, qsizetype destination)
{
    const auto [from, to] = rangeOf(rows, first, last);
    const qsizetype at = std::lower_bound(rows.begin(), rows.end(), destination) - rows.begin();
    const auto begin = rows.begin();
    if (at < from)
        std::rotate(begin + at, begin + from, begin + to);
    else if (at > to)
        std::rotate(begin + from, begin + to, begin + at);
}

std::optional<qsizetype> indexOf(const Rows& rows, qsizetype storeRow)
{
    const auto it = std::lower_bound(rows.begin(), rows.end(), storeRow);
    if (it == rows.end() || *it != storeRow)
        return std::nullopt;
    return it - rows.begin();
}

bool searchesRole(const QList<int>& roles)
{
    return roles.isEmpty() || roles.contains(ClipboardItemModel::TextRole)
        || roles.contains(ClipboardItemModel::SourceAppNameRole) || roles.contains(ClipboardItemModel::FilePathRole);
}

} // namespace

ClipboardHistoryListModel::ClipboardHistoryListModel(ClipboardStore& store, QObject* parent)
    : ClipboardHistoryListModel(store, nullptr, nullptr, parent)
{
}

ClipboardHistoryListModel::ClipboardHistoryListModel(ClipboardStore& store, SensitiveDisplayPolicy* policy,
                                                     PrivacyManager* privacy, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(&store)
    // Whether detection is on, and the action masks, is asked at each query.
    , m_index(&SensitiveDisplayPolicy::maySearchAsSecret)
    , m_policy(policy ? policy : &SensitiveDisplayPolicy::shared())
    , m_privacy(privacy ? privacy : &PrivacyManager::shared())
{
    m_roleNames = store.model()->roleNames();
    m_roleNames.insert(IsInMultiSelectRole, "isInMultiSelect");
    m_roleNames.insert(IsActionsExpandedRole, "isActionsExpanded");
    m_index.reset(store.items());
    // While a load's end comes in parts, each part's forms may be made before the next part:
    // the query is run again once, when the whole history is in and made.
    connect(&m_index, &SearchIndex::completed, this, [this] {
        if (m_resultIncomplete && m_store && !m_store->isLoading())
            refilter();
    });
    connect(&store, &ClipboardStore::loadingFinished, this, [this] {
        if (m_resultIncomplete && m_index.isComplete())
            refilter();
    });
    // What is masked decides what is searched.
    connect(m_policy, &SensitiveDisplayPolicy::changed, this, &ClipboardHistoryListModel::refilter);
    connect(m_privacy, &PrivacyManager::sessionRevisionChanged, this, &ClipboardHistoryListModel::refilter);
    connect(m_privacy, &PrivacyManager::unlockedItemsChanged, this, &ClipboardHistoryListModel::refilter);
    indexPinnedRows();
    compute(m_pinned, m_recent);
    m_announcedPinnedCount = pinnedCount();
    connectStore();
    // Every change of the count ends in this, after its row signals have reached the views: told
    // from inside them, a list changed its sections (they follow the pinned count) before it
    // had taken the rows in, and crashed.
    connect(this, &ClipboardHistoryListModel::countChanged, this, &ClipboardHistoryListModel::notePinnedCount);
}

void ClipboardHistoryListModel::notePinnedCount()
{
    if (pinnedCount() == m_announcedPinnedCount)
        return;
    m_announcedPinnedCount = pinnedCount();
    Q_EMIT pinnedCountChanged();
}

void ClipboardHistoryListModel::connectStore()
{
    ClipboardItemModel* source = m_store->model();
    connect(source, &QAbstractItemModel::rowsInserted, this, &ClipboardHistoryListModel::onRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ClipboardHistoryListModel::onRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &ClipboardHistoryListModel::onRowsRemoved);
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &ClipboardHistoryListModel::onRowsAboutToBeMoved);
    connect(source, &QAbstractItemModel::rowsMoved, this, &ClipboardHistoryListModel::onRowsMoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &ClipboardHistoryListModel::onDataChanged);
    connect(source, &ClipboardItemModel::rowsAboutToBeRemovedInReset, this,
            &ClipboardHistoryListModel::onRowsAboutToBeRemovedInReset);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ClipboardHistoryListModel::onAboutToReset);
    connect(source, &QAbstractItemModel::modelReset, this, &ClipboardHistoryListModel::onReset);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &ClipboardHistoryListModel::onAboutToReset);
    connect(source, &QAbstractItemModel::layoutChanged, this, &ClipboardHistoryListModel::onReset);
    connect(m_store, &QObject::destroyed, this, &ClipboardHistoryListModel::onStoreDestroyed);
}

int ClipboardHistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(count());
}

QHash<int, QByteArray> ClipboardHistoryListModel::roleNames() const
{
    return m_roleNames;
}

qsizetype ClipboardHistoryListModel::storeRowAt(int row) const
{
    return row < pinnedCount() ? m_pinned[static_cast<std::size_t>(row)]
                               : m_recent[static_cast<std::size_t>(row - pinnedCount())];
}

const ClipboardItem& ClipboardHistoryListModel::itemAt(int row) const
{
    return m_store->items().at(storeRowAt(row));
}

QVariant ClipboardHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!m_store || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype storeRow = storeRowAt(index.row());
    switch (role) {
    case IsInMultiSelectRole:
        return m_rowState.isInMultiSelect && m_rowState.isInMultiSelect(m_store->items().at(storeRow).id);
    case IsActionsExpandedRole:
        return m_rowState.isActionsExpanded && m_rowState.isActionsExpanded(m_store->items().at(storeRow).id);
    default: {
        ClipboardItemModel* source = m_store->model();
        return source->data(source->index(static_cast<int>(storeRow)), role);
    }
    }
}

bool ClipboardHistoryListModel::isTextMasked(qsizetype storeRow) const
{
    if (!m_policy)
        return false;
    return m_policy->hidesFromSearch(m_store->items().at(storeRow), m_privacy);
}

bool ClipboardHistoryListModel::matches(qsizetype storeRow)
{
    if (m_normalQuery.isEmpty())
        return true;
    const std::optional<bool> found =
        m_index.matches(storeRow, m_phrase, [this](qsizetype row) { return isTextMasked(row); });
    if (!found)
        setResultIncomplete(true);
    return found.value_or(false);
}

void ClipboardHistoryListModel::setResultIncomplete(bool incomplete)
{
    if (incomplete == m_resultIncomplete)
        return;
    m_resultIncomplete = incomplete;
    Q_EMIT resultCompleteChanged();
}

ClipboardHistoryListModel::Section ClipboardHistoryListModel::sectionOf(qsizetype storeRow) const
{
    return m_store->items().at(storeRow).isPinned ? Section::pinned : Section::recent;
}

std::optional<std::pair<ClipboardHistoryListModel::Section, qsizetype>>
ClipboardHistoryListModel::locate(qsizetype storeRow) const
{
    // Both sections: while a pin flips, the item's flag already names the other one.
    if (const auto index = indexOf(m_pinned, storeRow))
        return std::pair(Section::pinned, *index);
    if (const auto index = indexOf(m_recent, storeRow))
        return std::pair(Section::recent, *index);
    return std::nullopt;
}

std::optional<int> ClipboardHistoryListModel::rowOfId(const QUuid& id) const
{
    if (!m_store)
        return std::nullopt;
    const std::optional<qsizetype> storeRow = m_store->rowOf(id);
    if (!storeRow)
        return std::nullopt;
    const auto where = locate(*storeRow);
    if (!where)
        return std::nullopt;
    return offset(where->first) + static_cast<int>(where->second);
}

void ClipboardHistoryListModel::refreshRows(const QList<QUuid>& ids, int role)
{
    if (ids.isEmpty() || count() == 0)
        return;
    int first = -1;
    int last = -1;
    if (ids.size() > count() / 4) {
        // Most of the list: one signal for all of it costs less than finding each row.
        first = 0;
        last = static_cast<int>(count()) - 1;
    } else {
        for (const QUuid& id : ids) {
            if (const std::optional<int> row = rowOfId(id)) {
                first = first < 0 ? *row : std::min(first, *row);
                last = std::max(last, *row);
            }
        }
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), {role});
}

void ClipboardHistoryListModel::indexPinnedRows()
{
    m_storePinned.clear();
    if (!m_store)
        return;
    const QList<ClipboardItem>& items = m_store->items();
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (items.at(row).isPinned)
            m_storePinned.push_back(row);
    }
}

void ClipboardHistoryListModel::notePinned(qsizetype storeRow, bool pinned)
{
    const auto at = std::lower_bound(m_storePinned.begin(), m_storePinned.end(), storeRow);
    const bool listed = at != m_storePinned.end() && *at == storeRow;
    if (pinned && !listed)
        m_storePinned.insert(at, storeRow);
    else if (!pinned && listed)
        m_storePinned.erase(at);
}

void ClipboardHistoryListModel::compute(Rows& pinned, Rows& recent)
{
    pinned.clear();
    recent.clear();
    if (!m_store)
        return;
    const QList<ClipboardItem>& items = m_store->items();
    // Both in store order: walking the pinned rows alongside splits the rows without a look
    // at the items themselves.
    auto nextPinned = m_storePinned.begin();
    const auto add = [&](qsizetype row) {
        while (nextPinned != m_storePinned.end() && *nextPinned < row)
            ++nextPinned;
        (nextPinned != m_storePinned.end() && *nextPinned == row ? pinned : recent).push_back(row);
    };
    // Told by the callers once the rows are in place (a reset, a new query).
    if (m_normalQuery.isEmpty()) {
        m_resultIncomplete = false;
        recent.reserve(static_cast<std::size_t>(items.size()));
        for (qsizetype row = 0; row < items.size(); ++row)
            add(row);
        return;
    }
    SearchIndex::Found found = m_index.find(m_phrase, [this](qsizetype row) { return isTextMasked(row); });
    m_resultIncomplete = !found.complete;
    recent.reserve(found.rows.size());
    for (const std::size_t row : found.rows)
        add(static_cast<qsizetype>(row));
}

void ClipboardHistoryListModel::setQuery(const QString& query)
{
    m_query = query;
    const QString normal = ClipboardNormalizer::normalize(query);
    if (normal == m_normalQuery)
        return;
    m_normalQuery = normal;
    m_phrase = SearchForm::Phrase(query);
    applyQuery();
}

void ClipboardHistoryListModel::refilter()
{
    // Without a query everything is listed, whatever is masked.
    if (!m_normalQuery.isEmpty())
        applyQuery();
}

void ClipboardHistoryListModel::applyQuery()
{
    const bool wasIncomplete = m_resultIncomplete;
    Rows pinned;
    Rows recent;
    compute(pinned, recent);
    // The rows are rewritten in place and the difference in length is added or removed at the
    // end: a view keeps the cards it has and only gives them other items, where a reset would
    // make every card again. Each signal sees a state that is the old or the new list cut short.
    const int before = static_cast<int>(count());
    const int after = static_cast<int>(pinned.size() + recent.size());
    const auto cut = [](const Rows& pinnedRows, const Rows& recentRows, int length) {
        const std::size_t inPinned = std::min(pinnedRows.size(), static_cast<std::size_t>(length));
        return std::pair(Rows(pinnedRows.begin(), pinnedRows.begin() + static_cast<std::ptrdiff_t>(inPinned)),
                         Rows(recentRows.begin(),
                              recentRows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(length) - inPinned)));
    };
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        std::tie(m_pinned, m_recent) = cut(m_pinned, m_recent, after);
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    if (kept > 0) {
        std::tie(m_pinned, m_recent) = cut(pinned, recent, kept);
        Q_EMIT dataChanged(index(0), index(kept - 1));
    }
    if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        m_pinned = std::move(pinned);
        m_recent = std::move(recent);
        endInsertRows();
    } else {
        m_pinned = std::move(pinned);
        m_recent = std::move(recent);
    }
    Q_EMIT countChanged();
    if (m_resultIncomplete != wasIncomplete)
        Q_EMIT resultCompleteChanged();
}

void ClipboardHistoryListModel::shiftFrom(qsizetype first, qsizetype delta)
{
    for (Rows* rows : {&m_pinned, &m_recent, &m_storePinned}) {
        for (auto it = std::lower_bound(rows->begin(), rows->end(), first); it != rows->end(); ++it)
            *it += delta;
    }
}

void ClipboardHistoryListModel::insertStoreRows(Section section, const Rows& storeRows)
{
    if (storeRows.empty())
        return;
    Rows& list = rows(section);
    // New store rows are consecutive, so nothing listed lies between them.
    const auto at = std::lower_bound(list.begin(), list.end(), storeRows.front());
    const int first = offset(section) + static_cast<int>(at - list.begin());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(storeRows.size()) - 1);
    list.insert(at, storeRows.begin(), storeRows.end());
    endInsertRows();
}

void ClipboardHistoryListModel::removeListed(Section section, qsizetype from, qsizetype to)
{
    if (from >= to)
        return;
    Rows& list = rows(section);
    const int first = offset(section) + static_cast<int>(from);
    beginRemoveRows(QModelIndex(), first, first + static_cast<int>(to - from) - 1);
    list.erase(list.begin() + from, list.begin() + to);
    endRemoveRows();
}

void ClipboardHistoryListModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    m_index.insert(m_store->items(), first, last - first + 1);
    shiftFrom(first, last - first + 1);
    Rows pinned;
    Rows recent;
    for (qsizetype row = first; row <= last; ++row) {
        notePinned(row, sectionOf(row) == Section::pinned);
        if (matches(row))
            (sectionOf(row) == Section::pinned ? pinned : recent).push_back(row);
    }
    insertStoreRows(Section::pinned, pinned);
    insertStoreRows(Section::recent, recent);
    if (!pinned.empty() || !recent.empty())
        Q_EMIT countChanged();
}

// Announced while the store still holds the rows, so every row shown stays readable.
void ClipboardHistoryListModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const qsizetype before = count();
    for (const Section section : {Section::recent, Section::pinned}) {
        const auto [from, to] = rangeOf(rows(section), first, last);
        removeListed(section, from, to);
    }
    if (count() != before)
        Q_EMIT countChanged();
}

void ClipboardHistoryListModel::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    m_index.remove(first, last);
    const auto [from, to] = rangeOf(m_storePinned, first, last);
    m_storePinned.erase(m_storePinned.begin() + from, m_storePinned.begin() + to);
    shiftFrom(last + 1, -(last - first + 1));
}

void ClipboardHistoryListModel::onRowsAboutToBeMoved(const QModelIndex& parent, int first, int last,
                                                     const QModelIndex& destination, int destinationRow)
{
    m_move = {};
    if (parent.isValid() || destination.isValid())
        return;
    const auto pinned = rangeOf(m_pinned, first, last);
    const auto recent = rangeOf(m_recent, first, last);
    const bool inPinned = pinned.first < pinned.second;
    const bool inRecent = recent.first < recent.second;
    if (inPinned && inRecent) {
        // Rows of both sections cannot move as one block here: they leave now and come back
        // at their new place once the store has moved them.
        m_move.spansSections = true;
        removeListed(Section::recent, recent.first, recent.second);
        removeListed(Section::pinned, pinned.first, pinned.second);
        return;
    }
    if (!inPinned && !inRecent)
        return;
    const Section section = inPinned ? Section::pinned : Section::recent;
    const Rows& list = rows(section);
    const auto [from, to] = inPinned ? pinned : recent;
    const qsizetype at = std::lower_bound(list.begin(), list.end(), destinationRow) - list.begin();
    if (at >= from && at <= to)
        return; // its place among the listed rows stays the same
    const int base = offset(section);
    m_move.announced = beginMoveRows(QModelIndex(), base + static_cast<int>(from), base + static_cast<int>(to) - 1,
                                     QModelIndex(), base + static_cast<int>(at));
}

void ClipboardHistoryListModel::onRowsMoved(const QModelIndex& parent, int first, int last,
                                            const QModelIndex& destination, int destinationRow)
{
    if (parent.isValid() || destination.isValid())
        return;
    m_index.move(first, last, destinationRow);
    const qsizetype length = last - first + 1;
    const bool up = destinationRow < first;
    // Where each store row is now.
    const auto moved = [&](qsizetype row) -> qsizetype {
        if (row >= first && row <= last)
            return row - first + (up ? destinationRow : destinationRow - length);
        if (up && row >= destinationRow && row < first)
            return row + length;
        if (!up && row > last && row < destinationRow)
            return row - length;
        return row;
    };
    // Rows outside the span between the block and its destination keep their numbers.
    const qsizetype low = std::min<qsizetype>(first, destinationRow);
    const qsizetype high = std::max<qsizetype>(last, destinationRow - 1);
    for (Rows* list : {&m_pinned, &m_recent, &m_storePinned}) {
        const auto [from, to] = rangeOf(*list, low, high); // the rotation stays inside it
        rotateBlock(*list, first, last, destinationRow);
        for (qsizetype index = from; index < to; ++index)
            (*list)[static_cast<std::size_t>(index)] = moved((*list)[static_cast<std::size_t>(index)]);
    }
    if (m_move.announced)
        endMoveRows();
    if (m_move.spansSections) {
        const qsizetype newFirst = moved(first);
        Rows pinned;
        Rows recent;
        for (qsizetype row = newFirst; row < newFirst + length; ++row) {
            if (matches(row))
                (sectionOf(row) == Section::pinned ? pinned : recent).push_back(row);
        }
        insertStoreRows(Section::pinned, pinned);
        insertStoreRows(Section::recent, recent);
        Q_EMIT countChanged();
    }
    m_move = {};
}

void ClipboardHistoryListModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                              const QList<int>& roles)
{
    if (topLeft.parent().isValid())
        return;
    const bool searched = !m_normalQuery.isEmpty() && searchesRole(roles);
    const qsizetype before = count();
    for (qsizetype row = topLeft.row(); row <= bottomRight.row(); ++row) {
        m_index.update(row, m_store->items().at(row));
        notePinned(row, sectionOf(row) == Section::pinned);
        const auto where = locate(row);
        const bool shown = searched ? matches(row) : where.has_value();
        const Section section = sectionOf(row);
        if (where && shown && where->first != section)
            moveToSection(where->first, where->second, section);
        else if (where && !shown)
            removeListed(where->first, where->second, where->second + 1);
        else if (!where && shown)
            insertStoreRows(section, {row});
        if (where && shown) {
            const QModelIndex changed = index(*rowOfStoreRow(row));
            Q_EMIT dataChanged(changed, changed, roles);
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

std::optional<int> ClipboardHistoryListModel::rowOfStoreRow(qsizetype storeRow) const
{
    const auto where = locate(storeRow);
    if (!where)
        return std::nullopt;
    return offset(where->first) + static_cast<int>(where->second);
}

void ClipboardHistoryListModel::moveToSection(Section from, qsizetype at, Section to)
{
    // A pin or an unpin: the card moves to its place in the other section as one move, which
    // a view follows with the card it has, rather than a removal and an insertion.
    Rows& source = rows(from);
    Rows& target = rows(to);
    const qsizetype storeRow = source[static_cast<std::size_t>(at)];
    const auto place = std::lower_bound(target.begin(), target.end(), storeRow);
    const int sourceRow = offset(from) + static_cast<int>(at);
    // Where it goes, counted before it leaves: the other section's rows follow the pinned ones.
    const int destination = to == Section::pinned ? static_cast<int>(place - target.begin())
                                                  : pinnedCount() + static_cast<int>(place - target.begin());
    const bool moves = beginMoveRows(QModelIndex(), sourceRow, sourceRow, QModelIndex(), destination);
    source.erase(source.begin() + at);
    target.insert(std::lower_bound(target.begin(), target.end(), storeRow), storeRow);
    if (moves)
        endMoveRows();
    // The captions follow the count once the views have the move.
    notePinnedCount();
}

void ClipboardHistoryListModel::onRowsAboutToBeRemovedInReset(const Rows& storeRows)
{
    // However the list takes it, the index drops these rows alone rather than start again.
    m_index.remove(storeRows);
    m_indexFollowedReset = true;
    // The listed entries that go, as runs of neighbouring rows: (section, from, to).
    std::vector<std::tuple<Section, qsizetype, qsizetype>> runs;
    for (const Section section : {Section::recent, Section::pinned}) {
        const Rows& listed = rows(section);
        auto gone = storeRows.cbegin();
        for (qsizetype index = 0; index < static_cast<qsizetype>(listed.size()); ++index) {
            gone = std::lower_bound(gone, storeRows.cend(), listed[static_cast<std::size_t>(index)]);
            if (gone == storeRows.cend())
                break;
            if (*gone != listed[static_cast<std::size_t>(index)])
                continue;
            if (!runs.empty() && std::get<0>(runs.back()) == section && std::get<2>(runs.back()) == index)
                std::get<2>(runs.back()) = index + 1;
            else
                runs.emplace_back(section, index, index + 1);
            // Too scattered to be told as removals here too: the reset comes through.
            if (runs.size() > kMaxRowRuns)
                return;
        }
    }
    const qsizetype before = count();
    // The recent section first, its last rows first: each removal leaves the rows above it in place.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto [section, from, to] = *run;
        if (section == Section::recent)
            removeListed(section, from, to);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto [section, from, to] = *run;
        if (section == Section::pinned)
            removeListed(section, from, to);
    }
    m_removedInReset = storeRows;
    if (count() != before)
        Q_EMIT countChanged();
}

void ClipboardHistoryListModel::onAboutToReset()
{
    if (!m_removedInReset)
        beginResetModel();
}

void ClipboardHistoryListModel::onReset()
{
    if (!std::exchange(m_indexFollowedReset, false))
        m_index.reset(m_store->items());
    if (m_removedInReset) {
        // What is listed stays; only the store rows close up over the removed ones.
        const Rows removed = std::move(*m_removedInReset);
        m_removedInReset.reset();
        for (Rows* list : {&m_pinned, &m_recent, &m_storePinned}) {
            auto gone = removed.cbegin();
            std::size_t kept = 0;
            for (const qsizetype row : *list) {
                gone = std::lower_bound(gone, removed.cend(), row);
                if (gone != removed.cend() && *gone == row)
                    continue;
                (*list)[kept++] = row - (gone - removed.cbegin());
            }
            list->resize(kept);
        }
        return;
    }
    const bool wasIncomplete = m_resultIncomplete;
    indexPinnedRows();
    compute(m_pinned, m_recent);
    endResetModel();
    Q_EMIT countChanged();
    if (m_resultIncomplete != wasIncomplete)
        Q_EMIT resultCompleteChanged();
}

void ClipboardHistoryListModel::onStoreDestroyed()
{
    m_index.clear();
    beginResetModel();
    m_pinned.clear();
    m_recent.clear();
    m_storePinned.clear();
    endResetModel();
    Q_EMIT countChanged();
}

std::optional<qsizetype> ClipboardHistoryListModel::positionOf(const QUuid& id) const
{
    if (!m_store)
        return std::nullopt;
    const std::optional<qsizetype> storeRow = m_store->rowOf(id);
    if (!storeRow || !locate(*storeRow))
        return std::nullopt;
    return storeRow;
}

QList<QUuid> ClipboardHistoryListModel::mergedIds(qsizetype from, qsizetype to) const
{
    QList<QUuid> result;
    if (!m_store)
        return result;
    const auto [pinnedFirst, pinnedEnd] = rangeOf(m_pinned, from, to);
    const auto [recentFirst, recentEnd] = rangeOf(m_recent, from, to);
    result.reserve((pinnedEnd - pinnedFirst) + (recentEnd - recentFirst));
    const QList<ClipboardItem>& items = m_store->items();
    const auto pinned = m_pinned.begin();
    const auto recent = m_recent.begin();
    // Both sections are in store order: merged, they give the display order.
    std::vector<qsizetype> merged;
    merged.reserve(static_cast<std::size_t>(result.capacity()));
    std::merge(pinned + pinnedFirst, pinned + pinnedEnd, recent + recentFirst, recent + recentEnd,
               std::back_inserter(merged));
    for (const qsizetype row : merged)
        result.append(items.at(row).id);
    return result;
}

QList<QUuid> ClipboardHistoryListModel::idsBetween(qsizetype from, qsizetype to) const
{
    return mergedIds(from, to);
}

QList<QUuid> ClipboardHistoryListModel::ids() const
{
    return mergedIds(0, std::numeric_limits<qsizetype>::max());
}

} // namespace pastrelo
