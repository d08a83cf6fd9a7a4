#include "FavoritesListModel.h"

#include "Core/Clipboard/RowRuns.h"

#include <QSet>

#include <algorithm>

namespace pastrelo {

FavoritesListModel::FavoritesListModel(ClipboardStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(&store)
{
    m_roleNames = store.model()->roleNames();
    m_roleNames.insert(IsInMultiSelectRole, "isInMultiSelect");
    m_roleNames.insert(IsActionsExpandedRole, "isActionsExpanded");
    m_roleNames.insert(IsSelectedRole, "isSelected");
    m_ids = starredIds();
    reindex();
    // Every change of the store ends with itemsChanged; by then its list is whole again.
    connect(&store, &ClipboardStore::itemsChanged, this, [this] { sync(starredIds()); });
    connect(store.model(), &QAbstractItemModel::dataChanged, this, &FavoritesListModel::onStoreDataChanged);
    connect(&store, &QObject::destroyed, this, [this] { sync({}); });
}

QList<QUuid> FavoritesListModel::starredIds() const
{
    QList<QUuid> ids;
    if (!m_store)
        return ids;
    for (const ClipboardItem& item : m_store->items()) {
        if (item.isFavorite)
            ids.append(item.id);
    }
    return ids;
}

void FavoritesListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_ids.size());
    for (qsizetype row = 0; row < m_ids.size(); ++row)
        m_rows.insert(m_ids.at(row), row);
}

void FavoritesListModel::sync(const QList<QUuid>& next)
{
    if (next == m_ids)
        return;
    const qsizetype before = m_ids.size();
    const QSet<QUuid> kept(next.cbegin(), next.cend());

    // Cards gone all over the list: one reset costs the view less than a removal for each.
    std::size_t runs = 0;
    for (qsizetype row = 0; row < m_ids.size() && runs <= kMaxRowRuns; ++row) {
        if (!kept.contains(m_ids.at(row)) && (row == 0 || kept.contains(m_ids.at(row - 1))))
            ++runs;
    }
    if (runs > kMaxRowRuns) {
        beginResetModel();
        m_ids = next;
        endResetModel();
        reindex();
        Q_EMIT countChanged();
        return;
    }

    // Removals, last rows first, one step per run of neighbouring rows.
    for (qsizetype last = m_ids.size() - 1; last >= 0;) {
        if (kept.contains(m_ids.at(last))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !kept.contains(m_ids.at(first - 1)))
            --first;
        beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
        m_ids.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // What is left appears in `next`; walk it, inserting new ids and moving listed ones up.
    const QSet<QUuid> listed(m_ids.cbegin(), m_ids.cend());
    for (qsizetype row = 0; row < next.size();) {
        if (row < m_ids.size() && m_ids.at(row) == next.at(row)) {
            ++row;
            continue;
        }
        if (!listed.contains(next.at(row))) {
            qsizetype end = row + 1;
            while (end < next.size() && !listed.contains(next.at(end)))
                ++end;
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(end - 1));
            for (qsizetype i = row; i < end; ++i)
                m_ids.insert(i, next.at(i));
            endInsertRows();
            row = end;
            continue;
        }
        const qsizetype from = m_ids.indexOf(next.at(row), row);
        beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(),
                      static_cast<int>(row));
        m_ids.move(from, row);
        endMoveRows();
        ++row;
    }
    reindex();
    if (m_ids.size() != before)
        Q_EMIT countChanged();
}

void FavoritesListModel::onStoreDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                            const QList<int>& roles)
{
    if (!m_store)
        return;
    QList<int> shown = roles;
    if (!shown.isEmpty())
        shown.append(ClipboardItemModel::ItemRole); // the card reads the whole item
    for (int storeRow = topLeft.row(); storeRow <= bottomRight.row(); ++storeRow) {
        if (storeRow < 0 || storeRow >= m_store->items().size())
            continue;
        const auto row = m_rows.constFind(m_store->items().at(storeRow).id);
        if (row == m_rows.cend())
            continue;
        const QModelIndex changed = index(static_cast<int>(*row));
        Q_EMIT dataChanged(changed, changed, shown);
    }
}

int FavoritesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QVariant FavoritesListModel::data(const QModelIndex& index, int role) const
{
    if (!m_store || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QUuid& id = m_ids.at(index.row());
    switch (role) {
    case IsInMultiSelectRole:
        return m_rowState.isInMultiSelect && m_rowState.isInMultiSelect(id);
    case IsActionsExpandedRole:
        return m_rowState.isActionsExpanded && m_rowState.isActionsExpanded(id);
    case IsSelectedRole:
        return m_rowState.isSelected && m_rowState.isSelected(id);
    default: {
        // Looked up by id: in the middle of a store change the rows may not line up yet.
        const std::optional<qsizetype> storeRow = m_store->rowOf(id);
        if (!storeRow)
            return {};
        ClipboardItemModel* source = m_store->model();
        return source->data(source->index(static_cast<int>(*storeRow)), role);
    }
    }
}

QHash<int, QByteArray> FavoritesListModel::roleNames() const
{
    return m_roleNames;
}

QList<ClipboardItem> FavoritesListModel::items() const
{
    QList<ClipboardItem> items;
    if (!m_store)
        return items;
    items.reserve(m_ids.size());
    for (const QUuid& id : m_ids) {
        if (const ClipboardItem* item = m_store->item(id))
            items.append(*item);
    }
    return items;
}

void FavoritesListModel::refreshRows(const QList<QUuid>& ids, int role)
{
    for (const QUuid& id : ids) {
        const auto row = m_rows.constFind(id);
        if (row == m_rows.cend())
            continue;
        const QModelIndex changed = index(static_cast<int>(*row));
        Q_EMIT dataChanged(changed, changed, {role});
    }
}

std::optional<qsizetype> FavoritesListModel::positionOf(const QUuid& id) const
{
    const auto row = m_rows.constFind(id);
    return row == m_rows.cend() ? std::nullopt : std::optional<qsizetype>(*row);
}

QList<QUuid> FavoritesListModel::idsBetween(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min<qsizetype>(to, m_ids.size() - 1);
    return from > to ? QList<QUuid>() : m_ids.mid(from, to - from + 1);
}

} // namespace pastrelo
