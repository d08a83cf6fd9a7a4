#pragma once

#include "Models/ClipboardItem.h"

#include <QList>
#include <QUuid>

struct sqlite3;

namespace pastrelo {

// The one reader and writer of the table clipboard_items. Item texts are stored encrypted.
// Every operation throws DatabaseError (insert also EncryptionService::CryptoException) and
// either completes or leaves the table as it was.
class ClipboardRepository {
public:
    // With no handle, each call uses DatabaseManager::shared()'s connection as it is then.
    explicit ClipboardRepository(sqlite3* db = nullptr);

    // Inserts the row, or for an existing id refreshes only updated_at and the three flags.
    void insert(const ClipboardItem& item);
    // Many inserts in one transaction with one statement (imports, fixtures): all or none.
    void insertAll(const QList<ClipboardItem>& items);

    // Every stored item, most recently updated first. Rows without a usable id or type are left out.
    QList<ClipboardItem> fetchAll();
    // The first `limit` rows of fetchAll()'s order, without reading the rest; `rowsRead` counts
    // the rows read, unusable ones included (fewer than `limit`: there are no more).
    QList<ClipboardItem> fetchNewest(int limit, int* rowsRead = nullptr);

    void deleteItem(const QUuid& id);
    // The rows of all ids in one transaction: all or none.
    void deleteItems(const QList<QUuid>& ids);

    void updatePinned(const QUuid& id, bool isPinned);
    void updateFavorite(const QUuid& id, bool isFavorite);

    // The connection calls go to; null when there is none (never throws).
    sqlite3* handle() const noexcept;

private:
    enum class ItemFlagColumn { isPinned, isFavorite };

    sqlite3* connection() const;
    void updateFlag(const QUuid& id, ItemFlagColumn column, bool value);

    sqlite3* m_customDb;
};

} // namespace pastrelo
