#include "MediaGridListModel.h"

#include "Core/Clipboard/RowRuns.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Services/SearchIndex.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <utility>

namespace pastrelo {

using namespace MediaGridCardRules;

MediaGridListModel::MediaGridListModel(ClipboardStore& store, Tab tab, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(&store)
    , m_tab(tab)
{
    ClipboardItemModel* source = store.model();
    connect(source, &QAbstractItemModel::rowsInserted, this, &MediaGridListModel::update);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& within, int first, int last) {
        if (within.isValid())
            return;
        std::vector<qsizetype> rows(static_cast<std::size_t>(last - first + 1));
        std::iota(rows.begin(), rows.end(), first);
        removeStoreRows(rows);
    });
    connect(source, &ClipboardItemModel::rowsAboutToBeRemovedInReset, this, [this](const std::vector<qsizetype>& rows) {
        removeStoreRows(rows);
        m_removedBeforeReset = true;
    });
    connect(source, &QAbstractItemModel::rowsMoved, this, &MediaGridListModel::update);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        if (!std::exchange(m_removedBeforeReset, false))
            update();
    });
    connect(source, &QAbstractItemModel::layoutChanged, this, &MediaGridListModel::update);
    connect(source, &QAbstractItemModel::dataChanged, this, &MediaGridListModel::onDataChanged);
    update();
}

bool MediaGridListModel::listed(const ClipboardItem& item)
{
    const auto known = m_listed.constFind(item.id);
    if (known != m_listed.constEnd())
        return *known;
    const bool result = m_tab == Tab::images ? isImageTabItem(item) : isGifTabItem(item);
    m_listed.insert(item.id, result);
    return result;
}

void MediaGridListModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    update();
}

void MediaGridListModel::update()
{
    QList<QUuid> next;
    int total = 0;
    // The history's search, masked text and all.
    const SearchForm::Phrase phrase(m_query);
    if (m_store) {
        for (const ClipboardItem& item : m_store->items()) {
            if (!listed(item))
                continue;
            ++total;
            if (phrase.isEmpty()
                || SearchIndex::itemMatches(item, phrase, &SensitiveDisplayPolicy::maySearchAsSecret, [&] {
                       return m_rowState.hidesFromSearch && m_rowState.hidesFromSearch(item);
                   }))
                next.append(item.id);
        }
    }
    if (m_store && m_listed.size() > 2 * m_store->count() + 64) // forget deleted items now and then
        m_listed.clear();

    const int oldCount = static_cast<int>(m_ids.size());
    qsizetype prefix = 0;
    while (prefix < m_ids.size() && prefix < next.size() && m_ids[prefix] == next[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < m_ids.size() - prefix && suffix < next.size() - prefix
           && m_ids[m_ids.size() - 1 - suffix] == next[next.size() - 1 - suffix])
        ++suffix;
    const int removeEnd = static_cast<int>(m_ids.size() - suffix);
    const int insertEnd = static_cast<int>(next.size() - suffix);
    const int first = static_cast<int>(prefix);
    if (removeEnd > first) {
        beginRemoveRows({}, first, removeEnd - 1);
        m_ids.remove(first, removeEnd - first);
        endRemoveRows();
    }
    if (insertEnd > first) {
        beginInsertRows({}, first, insertEnd - 1);
        m_ids.insert(first, insertEnd - first, QUuid());
        for (int row = first; row < insertEnd; ++row)
            m_ids[row] = next[row];
        endInsertRows();
    }
    if (removeEnd > first || insertEnd > first)
        reindex();
    setCounts(oldCount, total);
}

void MediaGridListModel::reindex()
{
    m_rowOf.clear();
    m_rowOf.reserve(m_ids.size());
    for (int row = 0; row < m_ids.size(); ++row)
        m_rowOf.insert(m_ids[row], row);
}

void MediaGridListModel::setCounts(int oldCount, int total)
{
    if (oldCount != m_ids.size() || total != m_totalCount) {
        m_totalCount = total;
        Q_EMIT countChanged();
    }
}

void MediaGridListModel::removeStoreRows(const std::vector<qsizetype>& storeRows)
{
    if (!m_store || (m_ids.isEmpty() && m_totalCount == 0))
        return;
    const QList<ClipboardItem>& items = m_store->items();
    std::vector<int> rows;
    int total = m_totalCount;
    for (const qsizetype storeRow : storeRows) {
        const ClipboardItem& item = items.at(storeRow);
        const auto row = m_rowOf.constFind(item.id);
        if (row != m_rowOf.cend())
            rows.push_back(*row);
        if (listed(item))
            --total;
    }
    std::sort(rows.begin(), rows.end());
    const std::vector<std::pair<int, int>> runs = runsOf(rows);
    const int oldCount = static_cast<int>(m_ids.size());
    if (runs.size() <= kMaxRowRuns) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows({}, run->first, run->second);
            m_ids.remove(run->first, run->second - run->first + 1);
            endRemoveRows();
        }
    } else {
        // Cards gone all over the grid: one reset costs the view less than a removal for each.
        beginResetModel();
        QList<QUuid> kept;
        kept.reserve(m_ids.size() - static_cast<qsizetype>(rows.size()));
        auto gone = rows.cbegin();
        for (int row = 0; row < m_ids.size(); ++row) {
            if (gone != rows.cend() && *gone == row)
                ++gone;
            else
                kept.append(m_ids[row]);
        }
        m_ids = std::move(kept);
        endResetModel();
    }
    if (!rows.empty())
        reindex();
    setCounts(oldCount, total);
}

void MediaGridListModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    update();
    if (!m_store)
        return;
    const QList<ClipboardItem>& items = m_store->items();
    for (int storeRow = topLeft.row(); storeRow <= bottomRight.row() && storeRow < items.size(); ++storeRow) {
        const auto row = m_rowOf.constFind(items[storeRow].id);
        if (row != m_rowOf.constEnd())
            Q_EMIT dataChanged(index(*row), index(*row));
    }
}

int MediaGridListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

const ClipboardItem* MediaGridListModel::itemAt(int row) const
{
    if (!m_store || row < 0 || row >= m_ids.size())
        return nullptr;
    return m_store->item(m_ids[row]);
}

QList<ClipboardItem> MediaGridListModel::tabItems() const
{
    QList<ClipboardItem> result;
    if (!m_store)
        return result;
    for (const ClipboardItem& item : m_store->items()) {
        const auto known = m_listed.constFind(item.id);
        const bool isListed = known != m_listed.constEnd()
            ? *known
            : (m_tab == Tab::images ? isImageTabItem(item) : isGifTabItem(item));
        if (isListed)
            result.append(item);
    }
    return result;
}

QVariant MediaGridListModel::data(const QModelIndex& index, int role) const
{
    const ClipboardItem* item = itemAt(index.row());
    if (!index.isValid() || !item)
        return {};
    const bool selected = m_rowState.isSelected && m_rowState.isSelected(item->id);
    const bool selectionMode = m_rowState.isSelectionMode && m_rowState.isSelectionMode();
    const bool masked = m_rowState.isMasked && m_rowState.isMasked(*item);
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(*item);
    case IdRole:
        return item->idString();
    case IsSelectedRole:
        return selected;
    case IsMaskedRole:
        return masked;
    case ThumbnailRole: {
        const FileProbe files{[](const QString& path) { return QFileInfo(path).isReadable(); }};
        return name(thumbnail(*item, masked, files));
    }
    case ImagePathRole:
        return masked ? QString() : item->imagePath.value_or(QString());
    case GifLinkRole:
        return masked ? QString() : item->gifURLString().value_or(QString());
    case IsFavoriteRole:
        return item->isFavorite;
    case KindLabelRole:
        return kindLabel(*item, m_tab);
    case TimeTextRole:
        return timeText(*item);
    case AccessibleLabelRole:
        return accessibilityLabel(*item, m_tab, selectionMode, selected);
    case AccessibleHintRole:
        return accessibilityHint(m_tab, selectionMode, selected);
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaGridListModel::roleNames() const
{
    return {
        {ItemRole, "item"},
        {IdRole, "itemId"},
        {IsSelectedRole, "isSelected"},
        {IsMaskedRole, "isMasked"},
        {ThumbnailRole, "thumbnail"},
        {ImagePathRole, "imagePath"},
        {GifLinkRole, "gifLink"},
        {IsFavoriteRole, "isFavorite"},
        {KindLabelRole, "kindLabel"},
        {TimeTextRole, "timeText"},
        {AccessibleLabelRole, "accessibleLabel"},
        {AccessibleHintRole, "accessibleHint"},
    };
}

void MediaGridListModel::refreshSelection(const QList<QUuid>& ids)
{
    const QList<int> roles{IsSelectedRole, AccessibleLabelRole, AccessibleHintRole};
    if (ids.isEmpty()) {
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(static_cast<int>(m_ids.size()) - 1), roles);
        return;
    }
    for (const QUuid& id : ids) {
        const auto row = m_rowOf.constFind(id);
        if (row != m_rowOf.constEnd())
            Q_EMIT dataChanged(index(*row), index(*row), roles);
    }
}

void MediaGridListModel::refreshMasking()
{
    // What is masked decides what the search finds.
    update();
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_ids.size()) - 1));
}

std::optional<qsizetype> MediaGridListModel::positionOf(const QUuid& id) const
{
    const auto row = m_rowOf.constFind(id);
    if (row == m_rowOf.constEnd())
        return std::nullopt;
    return *row;
}

QList<QUuid> MediaGridListModel::idsBetween(qsizetype from, qsizetype to) const
{
    if (from > to)
        std::swap(from, to);
    from = std::max<qsizetype>(0, from);
    to = std::min<qsizetype>(m_ids.size() - 1, to);
    return from <= to ? m_ids.mid(from, to - from + 1) : QList<QUuid>();
}

} // namespace pastrelo
