#pragma once

#include "Models/ClipboardItem.h"

#include <QList>
#include <QSet>
#include <QUuid>

struct sqlite3;

namespace pastrelo {

class EncryptionService;

// The one reader and writer of the table clipboard_items. Item texts are stored encrypted.
// Every operation throws DatabaseError (insert also EncryptionService::CryptoException) and
// either completes or leaves the table as it was.
//
// A stored text is never handed out in its sealed form: a row whose text has the shape of a
// sealed text (strict Base64 of at least nonce and tag) but cannot be opened is left out of the
// result and stays in the table as it is. Texts of any other shape were stored in the clear by
// earlier versions and read as they are.
class ClipboardRepository {
public:
    // Rows a fetch left out because their text could not be opened.
    struct FetchReport {
        // Without the data key (keyring locked, no identifier): readable once the key is there.
        QSet<QUuid> locked;
        // With the key, the text does not open (damaged, or sealed under another identifier).
        qsizetype unreadable = 0;
    };

    // With no handle, each call uses DatabaseManager::shared()'s connection as it is then.
    // With no encryption service, EncryptionService::shared().
    explicit ClipboardRepository(sqlite3* db = nullptr, EncryptionService* encryption = nullptr);

    EncryptionService& encryption() const;
    // Whether an operation now would find a connection.
    bool hasConnection() const;

    // Inserts the row, or for an existing id refreshes only updated_at and the three flags.
    // `sealedText`, when given, is the item's text already sealed (Base64, as encrypt() gives
    // it), made off the main thread for a long text.
    void insert(const ClipboardItem& item, const QByteArray* sealedText = nullptr);
    // Many inserts in one transaction with one statement (imports, fixtures): all or none.
    void insertAll(const QList<ClipboardItem>& items);

    // Every stored item, most recently updated first. Rows without a usable id or type are left out.
    QList<ClipboardItem> fetchAll();
    // Whether the data key is looked up (EncryptionService::keyAvailable()) or only taken when it
    // is at hand already (hasKey(), for a thread that must not wait on the keyring).
    enum class KeyLookup { ask, cachedOnly };
    QList<ClipboardItem> fetchAll(FetchReport* report, KeyLookup lookup = KeyLookup::ask);
    // The rows of these ids only, in the same order and by the same rules.
    QList<ClipboardItem> fetchItems(const QSet<QUuid>& ids, FetchReport* report = nullptr);
    // The first `limit` rows of fetchAll()'s order, without reading the rest; `rowsRead` counts
    // the rows read, those left out included (fewer than `limit`: there are no more).
    QList<ClipboardItem> fetchNewest(int limit, int* rowsRead = nullptr, FetchReport* report = nullptr,
                                     KeyLookup lookup = KeyLookup::ask);

    void deleteItem(const QUuid& id);
    // The rows of all ids in one transaction: all or none.
    void deleteItems(const QList<QUuid>& ids);

    void updatePinned(const QUuid& id, bool isPinned);
    void updateFavorite(const QUuid& id, bool isFavorite);

    // The newest texts stored sealed (decoded), at most `count`, read on a read-only connection of
    // their own so that any thread may ask; none without a history file or when it cannot be read.
    QList<QByteArray> sealedSamples(int count) const;

    // The connection calls go to; null when there is none (never throws).
    sqlite3* handle() const noexcept;

    // How many threads of the pool may help a long fetch make its items; by default all but one.
    // A load in the background takes fewer, so that the main thread keeps its processors.
    void setFetchHelpers(int helpers) { m_fetchHelpers = helpers; }

private:
    enum class ItemFlagColumn { isPinned, isFavorite };

    sqlite3* connection() const;
    void updateFlag(const QUuid& id, ItemFlagColumn column, bool value);
    QList<ClipboardItem> fetch(const QSet<QUuid>* only, FetchReport* report, KeyLookup lookup);

    sqlite3* m_customDb;
    EncryptionService* m_encryption;
    int m_fetchHelpers = -1;
};

} // namespace pastrelo
