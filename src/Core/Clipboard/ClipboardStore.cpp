#include "ClipboardStore.h"
#include "ClipboardStoreLoader.h"

#include "Core/Security/EncryptionService.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/MediaSweeper.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace pastrelo {

ClipboardStore::ClipboardStore(QObject* parent)
    : ClipboardStore(ClipboardRepository(), parent)
{
}

ClipboardStore::ClipboardStore(ClipboardRepository repository, QObject* parent)
    : QObject(parent), m_repository(repository), m_clock([] { return QDateTime::currentDateTime(); }),
      m_model(*this, this), m_keyWatcher(m_repository.encryption())
{
    connect(&m_keyWatcher, &EncryptionKeyWatcher::keyAvailable, this, &ClipboardStore::keyBecameAvailable);
    // Which of two identifiers the history was sealed under is told by a few of its rows.
    m_sampleSource = std::make_shared<const ClipboardRepository>(m_repository);
    m_repository.encryption().setSealedSamples([source = std::weak_ptr<const ClipboardRepository>(m_sampleSource)] {
        const std::shared_ptr<const ClipboardRepository> held = source.lock();
        return held ? held->sealedSamples(4) : QList<QByteArray>();
    });
    // A key that came, or a file that took writes again, while the removal was written.
    connect(this, &ClipboardStore::removalFinished, this, &ClipboardStore::resumeWaiting);
    // Someone opening the panel may just have unlocked the keyring.
    NotificationCenter::defaultCenter().addObserver(Notifications::windowWillOpen, this,
                                                    [this](const Notification&) { retryLockedItems(); });
    // Before the database is open there is nothing to load and nothing has failed.
    if (m_repository.hasConnection())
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

std::optional<qsizetype> ClipboardStore::rowOf(const QUuid& id) const
{
    // While a load's end is appended in parts, the look-ups already hold the rows still to come.
    const std::optional<qsizetype> row = m_order.rowOf(id);
    return row && *row < m_items.size() ? row : std::nullopt;
}

const ClipboardItem* ClipboardStore::item(const QUuid& id) const
{
    const std::optional<qsizetype> row = rowOf(id);
    return row ? &m_items.at(*row) : nullptr;
}

QSet<QString> ClipboardStore::mediaFileNames() const
{
    QSet<QString> names;
    for (const ClipboardItem& item : m_items) {
        for (const std::optional<QString>* path : {&item.imagePath, &item.filePath}) {
            if (*path)
                names.insert(MediaSweeper::mediaName(**path));
        }
    }
    return names;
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

ClipboardStore::Indexes ClipboardStore::indexesOf(const QList<ClipboardItem>& items)
{
    Indexes indexes;
    QList<QUuid> ids;
    ids.reserve(items.size());
    indexes.byHash.reserve(items.size());
    std::vector<SweepQueue::Entry> sweepable;
    sweepable.reserve(static_cast<size_t>(items.size()));
    for (const ClipboardItem& item : items) {
        ids.append(item.id);
        if (item.contentHash)
            indexes.byHash.insert(*item.contentHash, item.id);
        if (!isSpared(item))
            sweepable.emplace_back(item.createdAt.toMSecsSinceEpoch(), item.id);
    }
    indexes.sweepable.assign(std::move(sweepable));
    indexes.order.rebuild(ids);
    return indexes;
}

void ClipboardStore::takeIndexes(Indexes indexes)
{
    m_order = std::move(indexes.order);
    m_idsByHash = std::move(indexes.byHash);
    m_sweepable = std::move(indexes.sweepable);
}

void ClipboardStore::rebuildIndexes()
{
    takeIndexes(indexesOf(m_items));
}

void ClipboardStore::indexInsert(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.insert(*item.contentHash, item.id);
    if (!isSpared(item))
        m_sweepable.insert({item.createdAt.toMSecsSinceEpoch(), item.id});
}

void ClipboardStore::indexRemove(const ClipboardItem& item)
{
    if (item.contentHash)
        m_idsByHash.remove(*item.contentHash, item.id);
    m_sweepable.erase({item.createdAt.toMSecsSinceEpoch(), item.id});
}

std::optional<qsizetype> ClipboardStore::firstRowWithHash(const ContentHash& hash) const
{
    std::optional<qsizetype> first;
    m_idsByHash.forEachCandidate(hash, [&](const QUuid& id) {
        const std::optional<qsizetype> row = m_order.rowOf(id);
        if (row && m_items.at(*row).contentHash == hash && (!first || *row < *first))
            first = row;
    });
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

// A new copy made while a removal is written is listed at once, on top, and written after it; one
// that repeats a listed item, or follows a change that waits, waits too, so that the changes keep
// their order and a failed removal can put its items back below the new ones. A sweep that waits
// is no such change: run after the write, it sees the new copy as any later sweep would.
bool ClipboardStore::listsDuringRemoval(const ClipboardItem& item) const
{
    const auto waitingChanges = static_cast<qsizetype>(m_deferred.size()) - m_deferredSweeps;
    if (!m_removal || m_loader || waitingChanges > 0 || m_order.contains(item.id))
        return false;
    return !item.contentHash || !firstRowWithHash(*item.contentHash);
}

void ClipboardStore::add(const ClipboardItem& newItem)
{
    add(newItem, nullptr);
}

std::function<std::optional<QByteArray>(const QString&)> ClipboardStore::textSealer() const
{
    EncryptionService* encryption = &m_repository.encryption();
    return [encryption](const QString& text) -> std::optional<QByteArray> {
        try {
            return encryption->encryptData(text.toUtf8()).toBase64();
        } catch (const EncryptionService::CryptoException&) {
            return std::nullopt; // sealed at the write, which tells why
        }
    };
}

void ClipboardStore::add(const ClipboardItem& newItem, std::shared_ptr<const QByteArray> sealedText)
{
    const bool duringRemoval = listsDuringRemoval(newItem);
    if (!duringRemoval && deferWhileLoading([this, newItem, sealedText] { add(newItem, sealedText); }))
        return;
    // The key came by another way before the watcher saw it: the held-back rows join first, so the
    // new copy can merge with them.
    if (isWaitingForKey() && m_repository.encryption().hasKey())
        keyBecameAvailable();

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
        Q_EMIT m_model.dataChanged(top, top, {ClipboardItemModel::UpdatedAtRole, ClipboardItemModel::ItemRole});
        Q_EMIT itemsChanged();
        dropUnusedImage(newItem, kept);
        // Same content, same text: what was sealed for the copy serves the item it repeats.
        if (sealedText && kept.text == newItem.text) {
            if (!writeInBackground(kept, sealedText, QStringLiteral("Failed to update item in DB: ")))
                writeThrough(kept, QStringLiteral("Failed to update item in DB: "), sealedText.get());
        } else {
            writeThrough(kept, QStringLiteral("Failed to update item in DB: "));
        }
        return;
    }

    m_model.beginInsertRows(QModelIndex(), 0, 0);
    m_items.prepend(newItem);
    m_order.placeOnTop(newItem.id);
    indexInsert(newItem);
    m_model.endInsertRows();
    Q_EMIT itemsChanged();
    if (duringRemoval) {
        // Pending until the removal is over (the main connection is not free for it before).
        ++m_listedDuringRemoval;
        m_pendingIds.insert(newItem.id);
        updateKeyWatch();
        return;
    }
    if (!writeInBackground(newItem, sealedText, QStringLiteral("Failed to insert item to DB: ")))
        writeThrough(newItem, QStringLiteral("Failed to insert item to DB: "), sealedText.get());
}

bool ClipboardStore::writeInBackground(const ClipboardItem& item, const std::shared_ptr<const QByteArray>& sealedText,
                                       const QString& failureText)
{
    // Anything but the plain write (a round of pending ones first, the key missing) takes the
    // usual way, which knows what to do.
    if (!sealedText || item.imagePath || !m_pendingIds.isEmpty() || !m_repository.encryption().hasKey())
        return false;
    sqlite3* db = m_repository.handle();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return false;
    const quint64 serial = ++m_rowWriteSerial;
    m_rowWriteFailureText = failureText;
    m_rowWrite = std::make_unique<RowWriter>(QByteArray(file), item, sealedText, this,
                                             [this, serial] { finishRowWrite(serial); });
    return true;
}

void ClipboardStore::finishRowWrite(quint64 serial)
{
    // The notice of a write finished already by waitForRemoval() comes late: nothing to do.
    if (!m_rowWrite || serial != m_rowWriteSerial)
        return;
    m_rowWrite->wait();
    const std::unique_ptr<RowWriter> writer = std::move(m_rowWrite);
    const QUuid id = writer->item().id;
    if (const std::exception_ptr failure = writer->failure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            printFailure(m_rowWriteFailureText, error);
            // Still listed, since every other change waited: pending, sealed again at its retry.
            if (m_order.contains(id)) {
                writeLater(id, error);
                updateKeyWatch();
            }
        }
    } else {
        m_writeFailures.written(id);
    }
    if (m_loader)
        return;
    applyDeferred();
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

void ClipboardStore::deleteItem(const QUuid& id)
{
    if (deferWhileLoading([this, id] { deleteItem(id); }))
        return;
    // The row first, the file once it is gone: a delete that fails keeps both.
    if (const std::optional<qsizetype> row = m_order.rowOf(id))
        removeAtOnce({*row}, QStringLiteral("Failed to delete item from DB: "));
}

void ClipboardStore::toggleFlag(const QUuid& id, bool ClipboardItem::*flag, int role)
{
    const std::optional<qsizetype> row = m_order.rowOf(id);
    if (!row)
        return;
    ClipboardItem& item = m_items[*row];
    const SweepQueue::Entry sweepKey{item.createdAt.toMSecsSinceEpoch(), item.id};
    item.*flag = !(item.*flag);
    if (isSpared(item))
        m_sweepable.erase(sweepKey);
    else
        m_sweepable.insert(sweepKey);
    // Written before anyone hears of it: whatever a view does with the change, the flag is kept.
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
        // The row is written whole in a later round, the flag with it.
        writeLater(id, error);
        updateKeyWatch();
    }

    const QModelIndex index = m_model.index(static_cast<int>(*row));
    // The card that shows the item takes it whole: it changes with every field.
    Q_EMIT m_model.dataChanged(index, index, {role, ClipboardItemModel::ItemRole});
    Q_EMIT itemsChanged();
}

void ClipboardStore::togglePin(const QUuid& id)
{
    if (deferWhileLoading([this, id] { togglePin(id); }))
        return;
    toggleFlag(id, &ClipboardItem::isPinned, ClipboardItemModel::IsPinnedRole);
}

void ClipboardStore::toggleFavorite(const QUuid& id)
{
    if (deferWhileLoading([this, id] { toggleFavorite(id); }))
        return;
    toggleFlag(id, &ClipboardItem::isFavorite, ClipboardItemModel::IsFavoriteRole);
}

void ClipboardStore::clearAll()
{
    if (deferWhileLoading([this] { clearAll(); }))
        return;
    std::vector<qsizetype> rows;
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (!m_items.at(row).isPinned)
            rows.push_back(row);
    }
    removeAtOnce(std::move(rows), QStringLiteral("Failed to delete item from DB on clear: "));
}

} // namespace pastrelo
