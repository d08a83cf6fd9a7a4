#include "ClipboardStore.h"

#include "Core/Storage/FileStorage.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <vector>

namespace pastrelo {

ClipboardStore::ClipboardStore(QObject* parent)
    : ClipboardStore(ClipboardRepository(), parent)
{
}

ClipboardStore::ClipboardStore(ClipboardRepository repository, QObject* parent)
    : QObject(parent), m_repository(repository), m_clock([] { return QDateTime::currentDateTime(); }),
      m_model(*this, this)
{
    loadFromDatabase();
}

void ClipboardStore::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

void ClipboardStore::printFailure(const QString& what, const std::exception& error)
{
    SystemLog::print(what + QString::fromUtf8(error.what()));
}

const ClipboardItem* ClipboardStore::item(const QUuid& id) const
{
    const std::optional<qsizetype> row = m_order.rowOf(id);
    return row ? &m_items.at(*row) : nullptr;
}

void ClipboardStore::reloadFromDatabase()
{
    loadFromDatabase();
}

void ClipboardStore::loadFromDatabase()
{
    QList<ClipboardItem> loaded;
    try {
        loaded = m_repository.fetchAll();
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Failed to load from database: "), error);
        return;
    }
    replaceAll(std::move(loaded));
}

void ClipboardStore::replaceAll(QList<ClipboardItem> items)
{
    m_model.beginResetModel();
    m_items = std::move(items);
    rebuildIndexes();
    if (m_order.size() != m_items.size()) {
        // One id on two rows (its text in both letter cases): keep the more recent one only.
        QSet<QUuid> seen;
        QList<ClipboardItem> unique;
        for (ClipboardItem& item : m_items) {
            if (!seen.contains(item.id)) {
                seen.insert(item.id);
                unique.append(std::move(item));
            }
        }
        m_items = std::move(unique);
        rebuildIndexes();
    }
    m_model.endResetModel();
    Q_EMIT itemsChanged();
}

void ClipboardStore::rebuildIndexes()
{
    QList<QUuid> ids;
    ids.reserve(m_items.size());
    m_idsByHash.clear();
    m_idsByHash.reserve(m_items.size());
    m_sweepable.clear();
    std::vector<std::pair<qint64, QUuid>> sweepable;
    sweepable.reserve(static_cast<size_t>(m_items.size()));
    for (const ClipboardItem& item : std::as_const(m_items)) {
        ids.append(item.id);
        if (item.contentHash)
            m_idsByHash.insert(*item.contentHash, item.id);
        if (!isSpared(item))
            sweepable.emplace_back(item.createdAt.toMSecsSinceEpoch(), item.id);
    }
    // In order, each insertion lands at the end: linear instead of a search per item.
    std::sort(sweepable.begin(), sweepable.end());
    for (const auto& entry : sweepable)
        m_sweepable.emplace_hint(m_sweepable.end(), entry);
    m_order.rebuild(ids);
}

void ClipboardStore::indexInsert(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.insert(*item.contentHash, item.id);
    if (!isSpared(item))
        m_sweepable.emplace(item.createdAt.toMSecsSinceEpoch(), item.id);
}

void ClipboardStore::indexRemove(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.remove(*item.contentHash, item.id);
    m_sweepable.erase({item.createdAt.toMSecsSinceEpoch(), item.id});
}

std::optional<qsizetype> ClipboardStore::firstRowWithHash(const QString& hash) const
{
    std::optional<qsizetype> first;
    for (auto it = m_idsByHash.constFind(hash); it != m_idsByHash.cend() && it.key() == hash; ++it) {
        const std::optional<qsizetype> row = m_order.rowOf(it.value());
        if (row && (!first || *row < *first))
            first = row;
    }
    return first;
}

void ClipboardStore::moveToTop(qsizetype row)
{
    const QUuid id = m_items.at(row).id;
    if (row > 0) {
        m_model.beginMoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row), QModelIndex(), 0);
        // One move-assignment per row above it; QList::move swaps, about three times the work.
        ClipboardItem* items = m_items.data();
        ClipboardItem moving = std::move(items[row]);
        std::move_backward(items, items + row, items + row + 1);
        items[0] = std::move(moving);
        m_order.placeOnTop(id);
        m_model.endMoveRows();
    } else {
        m_order.placeOnTop(id);
    }
}

void ClipboardStore::add(const ClipboardItem& newItem)
{
    std::optional<qsizetype> existing;
    if (newItem.contentHash)
        existing = firstRowWithHash(*newItem.contentHash);
    // An id already listed is the same entry again, never a second row for it.
    if (!existing)
        existing = m_order.rowOf(newItem.id);

    if (existing) {
        moveToTop(*existing);
        ClipboardItem& kept = m_items.first();
        kept.updatedAt = m_clock();
        const QModelIndex top = m_model.index(0);
        Q_EMIT m_model.dataChanged(top, top, {ClipboardItemModel::UpdatedAtRole});
        Q_EMIT itemsChanged();
        dropUnusedImage(newItem, kept);
        try {
            m_repository.insert(kept);
        } catch (const std::exception& error) {
            printFailure(QStringLiteral("Failed to update item in DB: "), error);
        }
        return;
    }

    m_model.beginInsertRows(QModelIndex(), 0, 0);
    m_items.prepend(newItem);
    m_order.placeOnTop(newItem.id);
    indexInsert(newItem);
    m_model.endInsertRows();
    Q_EMIT itemsChanged();
    try {
        m_repository.insert(newItem);
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Failed to insert item to DB: "), error);
    }
}

// The reader saved the dropped copy's image already; nothing refers to that file any more.
void ClipboardStore::dropUnusedImage(const ClipboardItem& dropped, const ClipboardItem& kept)
{
    if (!dropped.imagePath || dropped.imagePath == kept.imagePath)
        return;
    const QString imagesFolder = FileStorage::imagesDirectory();
    if (imagesFolder.isEmpty())
        return;
    // Only files of our own media folder, never a path that merely came with an item.
    const QString path = QDir::cleanPath(*dropped.imagePath);
    if (path.startsWith(QDir::cleanPath(imagesFolder) + QLatin1Char('/')))
        FileStorage::deleteFile(path);
}

void ClipboardStore::removeRow(qsizetype row, const QString& failureText)
{
    const ClipboardItem item = m_items.at(row);
    if (item.imagePath)
        FileStorage::deleteFile(*item.imagePath);
    try {
        m_repository.deleteItem(item.id);
    } catch (const std::exception& error) {
        printFailure(failureText, error);
    }
    m_model.beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    m_items.removeAt(row);
    m_order.remove(item.id);
    indexRemove(item);
    m_model.endRemoveRows();
    Q_EMIT itemsChanged();
}

void ClipboardStore::deleteItem(const QUuid& id)
{
    if (const std::optional<qsizetype> row = m_order.rowOf(id))
        removeRow(*row, QStringLiteral("Failed to delete item from DB: "));
}

void ClipboardStore::toggleFlag(const QUuid& id, bool ClipboardItem::*flag, int role)
{
    const std::optional<qsizetype> row = m_order.rowOf(id);
    if (!row)
        return;
    ClipboardItem& item = m_items[*row];
    const std::pair<qint64, QUuid> sweepKey{item.createdAt.toMSecsSinceEpoch(), item.id};
    item.*flag = !(item.*flag);
    if (isSpared(item))
        m_sweepable.erase(sweepKey);
    else
        m_sweepable.insert(sweepKey);
    const QModelIndex index = m_model.index(static_cast<int>(*row));
    Q_EMIT m_model.dataChanged(index, index, {role});
    Q_EMIT itemsChanged();

    const bool value = item.*flag;
    try {
        if (flag == &ClipboardItem::isPinned)
            m_repository.updatePinned(id, value);
        else
            m_repository.updateFavorite(id, value);
    } catch (const std::exception& error) {
        printFailure(flag == &ClipboardItem::isPinned ? QStringLiteral("Failed to update pin in DB: ")
                                                      : QStringLiteral("Failed to update favorite in DB: "),
                     error);
    }
}

void ClipboardStore::togglePin(const QUuid& id)
{
    toggleFlag(id, &ClipboardItem::isPinned, ClipboardItemModel::IsPinnedRole);
}

void ClipboardStore::toggleFavorite(const QUuid& id)
{
    toggleFlag(id, &ClipboardItem::isFavorite, ClipboardItemModel::IsFavoriteRole);
}

void ClipboardStore::clearAll()
{
    QList<QUuid> ids;
    for (const ClipboardItem& item : std::as_const(m_items)) {
        if (!item.isPinned)
            ids.append(item.id);
    }
    if (ids.isEmpty())
        return;

    // All rows go or none do: a half-cleared history would come back at the next start.
    try {
        m_repository.deleteItems(ids);
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Failed to delete item from DB on clear: "), error);
        loadFromDatabase();
        return;
    }

    QStringList images;
    // Bottom-up, so each removal only shifts the pinned rows below it.
    for (qsizetype last = m_items.size() - 1; last >= 0;) {
        if (m_items.at(last).isPinned) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !m_items.at(first - 1).isPinned)
            --first;
        for (qsizetype row = first; row <= last; ++row) {
            if (m_items.at(row).imagePath)
                images.append(*m_items.at(row).imagePath);
        }
        m_model.beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
        m_items.remove(first, last - first + 1);
        m_model.endRemoveRows();
        last = first - 1;
    }
    rebuildIndexes();
    Q_EMIT itemsChanged();

    // Files go only once their rows are gone for good.
    for (const QString& image : std::as_const(images))
        FileStorage::deleteFile(image);
}

void ClipboardStore::enforceLimit(int limit)
{
    // A negative limit is a damaged setting, not a request to empty the history.
    if (limit < 0 || m_items.size() <= limit)
        return;
    qsizetype toRemove = m_items.size() - limit;
    for (qsizetype row = m_items.size() - 1; row >= 0 && toRemove > 0; --row) {
        if (isSpared(m_items.at(row)))
            continue;
        removeRow(row, QStringLiteral("Failed to delete item from DB on limit enforcement: "));
        --toRemove;
    }
}

void ClipboardStore::enforceRetention(int hours)
{
    if (hours < 1)
        return;
    const qint64 cutoff = m_clock().addSecs(-qint64(hours) * 3600).toMSecsSinceEpoch();
    QList<QUuid> expired;
    for (auto it = m_sweepable.cbegin(); it != m_sweepable.cend() && it->first < cutoff; ++it)
        expired.append(it->second);
    for (const QUuid& id : std::as_const(expired))
        deleteItem(id);
}

} // namespace pastrelo
