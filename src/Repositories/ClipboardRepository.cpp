/*
 * Stores clipboard items in an SQLite table and reads them back, encrypting texts on the way in
 * and opening them on the way out. Writes bind their values to prepared statements, and lists are
 * written inside one transaction. Reads pass each row to a RowReader, which yields an item or
 * leaves the row out; a long full read hands copied batches of rows to the thread pool. A full or
 * filtered read is then sorted in memory by update time. Database failures are thrown as
 * DatabaseError, while texts that cannot be opened are only noted in a FetchReport.
 */
#include "ClipboardRepository.h"

#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/Statement.h"
#include "Core/Database/Transaction.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/StrictBase64.h"

#include <sqlite3.h>

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

namespace pastrelo {
namespace {

// For an id already stored, only updated_at and the three flags change; the text, paths, source
// and hash of the first insert stay. bindItem() fills the 13 parameters in this column order.
constexpr const char* kInsertSql =
    "INSERT INTO clipboard_items (id, type, text_content, image_path, file_path, created_at, updated_at,"
    " source_app_name, source_bundle_id, content_hash, is_pinned, is_favorite, is_sensitive)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(id) DO UPDATE SET updated_at = excluded.updated_at, is_pinned = excluded.is_pinned,"
    " is_favorite = excluded.is_favorite, is_sensitive = excluded.is_sensitive;";

// RowReader and CopiedRows read these columns by position, from 0 for id to 12 for is_sensitive,
// so the order here and in kFetchNewestSql must change together with them.
constexpr const char* kFetchAllSql =
    "SELECT id, type, text_content, image_path, file_path, created_at, updated_at, source_app_name,"
    " source_bundle_id, content_hash, is_pinned, is_favorite, is_sensitive"
    " FROM clipboard_items ORDER BY rowid DESC;";

constexpr const char* kDeleteSql = "DELETE FROM clipboard_items WHERE id = ?;";

double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

qint64 msecsFromSeconds(double seconds)
{
    // A double rarely holds a decimal fraction exactly, so the product can fall just under the
    // whole millisecond. Rounding gives back the stored value where truncating could lose one.
    return std::llround(seconds * 1000.0);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the canonical 8-4-4-4-12 form (either letter case) names an item.
std::optional<QUuid> parseCanonicalUuid(QByteArrayView text)
{
    // QUuid::fromString() also takes other spellings, such as one in braces, so the shape is
    // checked first. The length test also keeps the indexing below in bounds.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(QLatin1StringView(text.data(), text.size()));
}

ClipboardType typeFromBytes(QByteArrayView raw)
{
    // The names are converted to bytes once, at the first call. Pool threads can get here
    // together; the language guarantees that a local static is initialised by just one of them.
    static const auto rawValues = [] {
        std::array<QByteArray, allClipboardTypes.size()> values;
        for (size_t i = 0; i < allClipboardTypes.size(); ++i)
            values[i] = rawValue(allClipboardTypes[i]).toLatin1();
        return values;
    }();
    for (size_t i = 0; i < rawValues.size(); ++i) {
        if (raw == rawValues[i])
            return allClipboardTypes[i];
    }
    // A type name that is not in the list keeps its row, as an item of type unknown.
    return ClipboardType::unknown;
}

// Application names and ids repeat across thousands of rows: keep one shared copy of each.
// The last few distinct values are checked first, without building a key.
class TextInterner {
public:
    template <typename Row>
    std::optional<QString> get(const Row& statement, int column)
    {
        if (statement.isNull(column))
            return std::nullopt;
        const QByteArrayView bytes = statement.columnBytes(column);
        // A slot not filled yet holds a null array, which would compare equal to an empty text;
        // isNull() rules it out.
        for (const auto& [raw, text] : m_recent) {
            if (!raw.isNull() && raw == bytes)
                return text;
        }
        // The key owns a copy of the bytes, because the view is tied to the current row and the
        // map outlives it.
        const QByteArray key = bytes.toByteArray();
        auto it = m_texts.constFind(key);
        if (it == m_texts.cend())
            it = m_texts.insert(key, QString::fromUtf8(bytes));
        // The eight slots form a ring: a value missing from them overwrites the oldest slot, even
        // if m_texts already knew it. Key and text are implicitly shared, so this copies no
        // characters.
        m_recent[m_next] = {key, it.value()};
        m_next = (m_next + 1) % m_recent.size();
        return it.value();
    }

private:
    QHash<QByteArray, QString> m_texts;
    std::array<std::pair<QByteArray, QString>, 8> m_recent;
    size_t m_next = 0;
};

// The smallest sealed text: a 12-byte nonce and a 16-byte tag around an empty text.
constexpr qsizetype kSealedOverhead = 28;

// Binds one item to the parameters of kInsertSql. A given sealedText goes into the text column in
// place of item.text, which is then not encrypted. It is bound without a copy, so it has to stay
// alive and unchanged until the statement has been stepped.
void bindItem(Statement& statement, const ClipboardItem& item, EncryptionService& encryption,
              const QByteArray* sealedText = nullptr)
{
    std::optional<QString> storedText;
    // Failed encryption throws before anything is bound, so the text is not written in the clear
    // instead. An item without a text leaves storedText empty and needs no encryption.
    if (item.text && !sealedText) {
        storedText = encryption.encrypt(*item.text);
        if (!storedText)
            throw EncryptionService::CryptoException(EncryptionService::CryptoError::encryptionFailed);
    }
    const bool bound = statement.bindText(1, item.idString()) && statement.bindText(2, rawValue(item.type))
        && (sealedText ? statement.bindUtf8NoCopy(3, *sealedText) : statement.bindText(3, storedText))
        && statement.bindText(4, item.imagePath)
        && statement.bindText(5, item.filePath) && statement.bindDouble(6, secondsSince1970(item.createdAt))
        && statement.bindDouble(7, secondsSince1970(item.updatedAt)) && statement.bindText(8, item.sourceAppName)
        && statement.bindText(9, item.sourceBundleIdentifier) && statement.bindText(10, item.contentHash ? std::optional<QString>(item.contentHash->toString()) : std::nullopt)
        && statement.bindInt64(11, item.isPinned ? 1 : 0) && statement.bindInt64(12, item.isFavorite ? 1 : 0)
        && statement.bindInt64(13, item.isSensitive ? 1 : 0);
    if (!bound)
        throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"));
}

} // namespace

// Both pointers may be null: handle() and encryption() then fall back to the shared instances,
// looked up at each call.
ClipboardRepository::ClipboardRepository(sqlite3* db, EncryptionService* encryption)
    : m_customDb(db)
    , m_encryption(encryption)
{
}

sqlite3* ClipboardRepository::handle() const noexcept
{
    return m_customDb ? m_customDb : DatabaseManager::shared().db();
}

// Returns up to `count` sealed texts, decoded from Base64, from the newest rows first. Only the 64
// newest rows with a text are looked at, so the list can be shorter than asked. A failure gives
// what was gathered so far, or nothing, and does not throw.
QList<QByteArray> ClipboardRepository::sealedSamples(int count) const
{
    sqlite3* db = handle();
    // A database in memory or a temporary one has no file name, and a second connection could not
    // open it.
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return {};
    sqlite3* reader = nullptr;
    QList<QByteArray> samples;
    if (sqlite3_open_v2(file, &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 200 ms when another connection holds a lock, instead of failing at once.
        sqlite3_busy_timeout(reader, 200);
        Statement statement(reader, "SELECT text_content FROM clipboard_items WHERE text_content IS NOT NULL"
                                    " ORDER BY rowid DESC LIMIT 64;");
        QByteArray sealed;
        while (samples.size() < count && statement.isValid() && statement.step() == Statement::Step::row) {
            if (decodeStrictBase64(statement.columnBytes(0), sealed) && sealed.size() >= kSealedOverhead)
                samples.append(sealed);
        }
    }
    // The statement's scope ends before this line, since sqlite3_close() refuses a connection that
    // still has open statements. The call sits outside the block because SQLite hands out a handle
    // to close even when opening fails; closing null does nothing.
    sqlite3_close(reader);
    return samples;
}

EncryptionService& ClipboardRepository::encryption() const
{
    return m_encryption ? *m_encryption : EncryptionService::shared();
}

bool ClipboardRepository::hasConnection() const
{
    return handle() != nullptr;
}

sqlite3* ClipboardRepository::connection() const
{
    sqlite3* db = m_customDb ? m_customDb : DatabaseManager::shared().db();
    // Unlike handle(), which may return null, this throws, so the reading and writing methods that
    // start with it can use the result unchecked.
    if (!db)
        throw DatabaseError::connectionFailed(QStringLiteral("No DB"));
    return db;
}

void ClipboardRepository::insert(const ClipboardItem& item, const QByteArray* sealedText)
{
    sqlite3* db = connection();
    Statement statement(db, kInsertSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare insert failed"), Statement::errorCode(db));
    // Encryption happens in here, before the step, so when it throws the row has not been written.
    bindItem(statement, item, encryption(), sealedText);
    if (statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"), Statement::errorCode(db));
}

void ClipboardRepository::insertAll(const QList<ClipboardItem>& items)
{
    sqlite3* db = connection();
    // One transaction covers the whole list, and commit() is reached only after every item has
    // been stepped. An exception from encrypting or storing any item leaves before that.
    Transaction transaction(db);
    if (!transaction.isActive())
        throw DatabaseError::queryFailed(QStringLiteral("Begin insert failed: ") + transaction.errorText(), Statement::errorCode(db));
    Statement statement(db, kInsertSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare insert failed"), Statement::errorCode(db));
    for (const ClipboardItem& item : items) {
        bindItem(statement, item, encryption());
        if (statement.step() != Statement::Step::done)
            throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"), Statement::errorCode(db));
        // SQLite refuses new bindings on a stepped statement until it is reset, so the next item
        // depends on this.
        statement.reset();
    }
    if (!transaction.commit())
        throw DatabaseError::queryFailed(QStringLiteral("Commit insert failed: ") + transaction.errorText(), Statement::errorCode(db));
}

namespace {

// fetchAll()'s order (NULL times read as 0, times in whole milliseconds, newer rows first on a
// tie). There is no index on updated_at, so the scan stays; the bound lets only rows that can
// make the cut reach the sorter: the newest rows by id hold `limit` rows at least that recent.
constexpr const char* kFetchNewestSql =
    "SELECT id, type, text_content, image_path, file_path, created_at, updated_at, source_app_name,"
    " source_bundle_id, content_hash, is_pinned, is_favorite, is_sensitive"
    " FROM clipboard_items"
    " WHERE round(coalesce(updated_at, 0) * 1000) >= (SELECT min(round(coalesce(updated_at, 0) * 1000))"
    " FROM (SELECT updated_at FROM clipboard_items ORDER BY rowid DESC LIMIT ?1))"
    " ORDER BY round(coalesce(updated_at, 0) * 1000) DESC, rowid DESC LIMIT ?1;";

// Rows of a select in the column order above, by fetch()'s rules; what it leaves out for want of
// the key, or as unreadable, goes into `unread`.
class RowReader {
public:
    RowReader(EncryptionService& encryption, ClipboardRepository::KeyLookup lookup, const QSet<QUuid>* only)
        // Asked once: without the key no row is tried, and none logs a line of its own.
        : RowReader(encryption, lookup == ClipboardRepository::KeyLookup::ask ? encryption.keyAvailable() : encryption.hasKey(),
                    only)
    {
    }
    // readInParallel() uses this form with the answer already known, so the batches do not look
    // for the key again and all treat their rows alike.
    RowReader(EncryptionService& encryption, bool haveKey, const QSet<QUuid>* only)
        : m_encryption(encryption), m_haveKey(haveKey), m_only(only)
    {
    }

    // Filled while read() runs and moved out by the caller at the end. Locked rows are kept by id,
    // unreadable ones only as a count.
    ClipboardRepository::FetchReport unread;
    bool haveKey() const { return m_haveKey; }

    // None for a row left out (no usable id, not asked for, or its text unopened). `Row` is the
    // statement on its row, or a row copied from it.
    template <typename Row>
    std::optional<ClipboardItem> read(const Row& statement)
    {
        // A row with a NULL id or type, a malformed id or an id not asked for is left out without
        // an entry in `unread`.
        if (statement.isNull(0) || statement.isNull(1))
            return std::nullopt;
        const std::optional<QUuid> id = parseCanonicalUuid(statement.columnBytes(0));
        // Tested before the text is touched: a filtered read walks the whole table, but decodes
        // and opens only the texts asked for.
        if (!id || (m_only && !m_only->contains(*id)))
            return std::nullopt;
        const ClipboardType type = typeFromBytes(statement.columnBytes(1));

        std::optional<QString> text;
        if (!statement.isNull(2)) {
            const QByteArrayView stored = statement.columnBytes(2);
            // The stored bytes alone decide whether a text is sealed: they must be strict Base64
            // and decode to at least 28 bytes, which take 40 characters with padding. A stored
            // "hello" is therefore read as clear text.
            if (decodeStrictBase64(stored, m_sealed) && m_sealed.size() >= kSealedOverhead) {
                // The id is noted so that the row can be asked for again through fetchItems() when
                // there is a key.
                if (!m_haveKey) {
                    unread.locked.insert(*id);
                    return std::nullopt;
                }
                // One opener serves all later rows of this reader, and a history without sealed
                // texts makes none.
                if (!m_opener)
                    m_opener.emplace(m_encryption);
                text = m_opener->open(m_sealed);
                // A text that does not open costs only its own row; the read goes on with the next
                // one.
                if (!text) {
                    ++unread.unreadable;
                    return std::nullopt;
                }
            } else {
                // Too short to be sealed, or not Base64 at all: a text stored in the clear.
                text = QString::fromUtf8(stored);
            }
        }

        const qint64 created = msecsFromSeconds(statement.columnDouble(5));
        const qint64 updated = msecsFromSeconds(statement.columnDouble(6));
        // The arguments do not follow the column order: the times (5, 6) come before the text (2),
        // and the hash (9) comes last. A flag is true only when the column holds exactly 1, and a
        // NULL hash gives an item without one.
        return ClipboardItem(*id, type, QDateTime::fromMSecsSinceEpoch(created, Qt::UTC),
                             QDateTime::fromMSecsSinceEpoch(updated, Qt::UTC), std::move(text),
                             statement.columnOptionalText(3), statement.columnOptionalText(4),
                             m_names.get(statement, 7), m_names.get(statement, 8), statement.columnInt64(10) == 1,
                             statement.columnInt64(11) == 1, statement.columnInt64(12) == 1,
                             statement.isNull(9) ? std::nullopt
                                                 : std::optional<ContentHash>(ContentHash(statement.columnBytes(9))));
    }

private:
    EncryptionService& m_encryption;
    std::optional<EncryptionService::Opener> m_opener; // made at the first sealed text
    QByteArray m_sealed;                               // the sealed bytes of the row being read
    const bool m_haveKey;
    // Null means that every row is wanted. The set is not copied, so it must outlive the reader.
    const QSet<QUuid>* m_only;
    TextInterner m_names;
};

// Rows of that select with their columns copied, to be made into items on another thread.
class CopiedRows {
    // Each column uses one form: offset and length for bytes, number for the times in columns 5
    // and 6, integer for the flags in 10 to 12.
    struct Cell {
        // A batch of long texts can hold more than 2 GiB of column bytes: offsets are not 32-bit.
        qsizetype offset = -1; // none: NULL
        qsizetype length = 0;
        double number = 0;
        qint64 integer = 0;
    };

public:
    static constexpr int kColumns = 13;

    // The sizes are a head start, not a limit: a batch of 4096 rows reserves 2 MiB for its bytes
    // and grows when its texts are longer.
    explicit CopiedRows(qsizetype capacity)
    {
        m_cells.reserve(static_cast<std::size_t>(capacity));
        m_bytes.reserve(capacity * 512);
    }

    void add(const Statement& statement)
    {
        // The values have to be copied now, because SQLite may reuse the memory of a row's columns
        // at the next step.
        std::array<Cell, kColumns> cells;
        for (int column = 0; column < kColumns; ++column) {
            Cell& cell = cells[static_cast<std::size_t>(column)];
            // The time and flag columns keep offset -1, so isNull() is true for them whatever they
            // hold. RowReader does not ask it for these columns.
            if (column == 5 || column == 6) {
                cell.number = statement.columnDouble(column);
            } else if (column >= 10) {
                cell.integer = statement.columnInt64(column);
            } else if (!statement.isNull(column)) {
                const QByteArrayView bytes = statement.columnBytes(column);
                // An offset stays right when appending moves m_bytes, where a pointer would not.
                // An empty text gets a real offset with length 0, which keeps it apart from NULL.
                cell.offset = m_bytes.size();
                cell.length = bytes.size();
                m_bytes.append(bytes);
            }
        }
        m_cells.push_back(cells);
    }

    qsizetype size() const { return static_cast<qsizetype>(m_cells.size()); }

    // Reads like the statement on that row.
    class Row {
    public:
        // A Row only refers to the batch, so the batch must outlive it and take no more rows while
        // it is in use.
        Row(const CopiedRows& rows, qsizetype row) : m_rows(rows), m_cells(rows.m_cells[static_cast<std::size_t>(row)]) {}
        bool isNull(int column) const { return cell(column).offset < 0; }
        QByteArrayView columnBytes(int column) const
        {
            const Cell& c = cell(column);
            return c.offset < 0 ? QByteArrayView() : QByteArrayView(m_rows.m_bytes.constData() + c.offset, c.length);
        }
        std::optional<QString> columnOptionalText(int column) const
        {
            return isNull(column) ? std::nullopt : std::optional<QString>(QString::fromUtf8(columnBytes(column)));
        }
        double columnDouble(int column) const { return cell(column).number; }
        qint64 columnInt64(int column) const { return cell(column).integer; }

    private:
        const Cell& cell(int column) const { return m_cells[static_cast<std::size_t>(column)]; }
        const CopiedRows& m_rows;
        const std::array<Cell, kColumns>& m_cells;
    };

private:
    QByteArray m_bytes;
    std::vector<std::array<Cell, kColumns>> m_cells;
};

// The rows of the select as items, read here and made into items by the thread pool, a few
// thousand rows at a time: opening the texts and building the items is most of a long history's
// load. In the order read; what is left out goes into *unread.
QList<ClipboardItem> readInParallel(sqlite3* db, Statement& statement, EncryptionService& encryption, bool haveKey,
                                    qsizetype expected, int helpers, ClipboardRepository::FetchReport* unread)
{
    // The result of one batch. Each task fills its own report, so the threads share no counters;
    // takeOldest() merges them on the calling thread.
    struct Made {
        QList<ClipboardItem> items;
        ClipboardRepository::FetchReport unread;
    };
    // 20000 rows, for example, make four full batches and a last one of 3616.
    constexpr qsizetype kBatch = 4096;
    // Batches being made at once: one for each helper.
    const int inFlight = helpers;
    QList<ClipboardItem> items;
    items.reserve(expected);
    std::deque<QFuture<Made>> pending;
    // takeResult() waits for the batch at the front, even if a later one is done already. This
    // keeps the items in the order read, on which fetch() relies for ties.
    const auto takeOldest = [&] {
        Made made = pending.front().takeResult();
        pending.pop_front();
        for (ClipboardItem& item : made.items)
            items.append(std::move(item));
        unread->locked.unite(made.unread.locked);
        unread->unreadable += made.unread.unreadable;
    };
    const auto send = [&](CopiedRows rows) {
        // The rows move into the task, but `encryption` is held by reference: the service has to
        // outlive the task and is used by several threads at once. Each task has a RowReader of
        // its own, so the opener, the buffer and the shared names are not used across threads.
        pending.push_back(QtConcurrent::run([rows = std::move(rows), &encryption, haveKey] {
            RowReader reader(encryption, haveKey, nullptr);
            Made made;
            made.items.reserve(rows.size());
            for (qsizetype row = 0; row < rows.size(); ++row) {
                if (std::optional<ClipboardItem> item = reader.read(CopiedRows::Row(rows, row)))
                    made.items.append(std::move(*item));
            }
            made.unread = std::move(reader.unread);
            return made;
        }));
        // This bounds the memory held in copied rows. With three helpers, sending a third batch
        // waits for the first, and reading goes on with two pending.
        if (static_cast<int>(pending.size()) >= inFlight)
            takeOldest();
    };
    CopiedRows rows(kBatch);
    for (;;) {
        const Statement::Step step = statement.step();
        if (step == Statement::Step::done)
            break;
        if (step == Statement::Step::error) {
            // The batches sent use the encryption service: they end before the error leaves.
            for (QFuture<Made>& batch : pending)
                batch.waitForFinished();
            throw DatabaseError::queryFailed(QStringLiteral("Execute fetchAll failed"), Statement::errorCode(db));
        }
        rows.add(statement);
        // The full batch is handed over and an empty one takes its place for the next row.
        if (rows.size() == kBatch)
            send(std::exchange(rows, CopiedRows(kBatch)));
    }
    if (rows.size() > 0)
        send(std::move(rows));
    // Merges the batches still pending, oldest first. None may be left running on return, since
    // they refer to `encryption`.
    while (!pending.empty())
        takeOldest();
    return items;
}

} // namespace

QList<ClipboardItem> ClipboardRepository::fetchAll()
{
    return fetch(nullptr, nullptr, KeyLookup::ask);
}

QList<ClipboardItem> ClipboardRepository::fetchAll(FetchReport* report, KeyLookup lookup)
{
    return fetch(nullptr, report, lookup);
}

// Walks the whole table and filters by id. Ids without a row are missing from the result, with no
// error and no entry in the report.
QList<ClipboardItem> ClipboardRepository::fetchItems(const QSet<QUuid>& ids, FetchReport* report)
{
    return fetch(&ids, report, KeyLookup::ask);
}

// The common path of the full and filtered reads: it gathers the items with their update times,
// sorts the times, then moves the items to match. `report` is written only on success, so after an
// exception it is unchanged.
QList<ClipboardItem> ClipboardRepository::fetch(const QSet<QUuid>* only, FetchReport* report, KeyLookup lookup)
{
    sqlite3* db = connection();
    Statement statement(db, kFetchAllSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare fetchAll failed"), Statement::errorCode(db));

    RowReader reader(encryption(), lookup, only);
    QList<ClipboardItem> items;
    std::vector<std::pair<qint64, qsizetype>> order; // (updated_at, position read)
    // Room for every row up front: growing a list of this many items costs more than the count.
    qint64 expected = 0;
    {
        Statement count(db, "SELECT count(*) FROM clipboard_items;");
        // The count is only a hint for reserving room and for choosing the parallel way. If it
        // fails it stays 0, and the rows are still all read, one by one.
        if (count.isValid() && count.step() == Statement::Step::row)
            expected = only ? std::min<qint64>(only->size(), count.columnInt64(0)) : count.columnInt64(0);
    }
    order.reserve(static_cast<size_t>(expected));
    constexpr qint64 kParallelFrom = 8192;
    // A negative m_fetchHelpers means the default, the pool's thread limit less one: 7 for a pool
    // of 8, and 0 for a pool of one, which keeps the read on this thread.
    const int helpers = m_fetchHelpers >= 0 ? m_fetchHelpers : QThreadPool::globalInstance()->maxThreadCount() - 1;
    if (!only && expected >= kParallelFrom && helpers > 0) {
        // Here `reader` reads no row itself; it supplies the answer about the key and the report
        // that the batches are merged into.
        items = readInParallel(db, statement, encryption(), reader.haveKey(), expected, helpers, &reader.unread);
        for (qsizetype i = 0; i < items.size(); ++i)
            order.emplace_back(items.at(i).updatedAt.toMSecsSinceEpoch(), i);
    } else {
        items.reserve(expected);
        for (;;) {
            const Statement::Step step = statement.step();
            if (step == Statement::Step::done)
                break;
            // A failed step must not pass a partial history off as the whole one.
            if (step == Statement::Step::error)
                throw DatabaseError::queryFailed(QStringLiteral("Execute fetchAll failed"), Statement::errorCode(db));
            std::optional<ClipboardItem> item = reader.read(statement);
            if (!item)
                continue;
            // The position is the item's index in `items`, not the row's number, so rows left out
            // make no gap. The positions are thus exactly 0 to n-1, which the reordering below
            // needs.
            order.emplace_back(item->updatedAt.toMSecsSinceEpoch(), items.size());
            items.append(std::move(*item));
        }
    }
    // Most recently updated first. Sorting here rather than with ORDER BY updated_at spares the
    // engine a sorter that copies every row (updated_at has no index). Newest rows first is
    // nearly that order already, so few items move; ties keep the order read.
    const auto newerFirst = [](const auto& a, const auto& b) { return a.first > b.first; };
    // Equal times pass as sorted, because the comparison is strict. A list already in order
    // returns here without moving an item.
    if (std::is_sorted(order.begin(), order.end(), newerFirst)) {
        if (report)
            *report = std::move(reader.unread);
        return items;
    }
    std::stable_sort(order.begin(), order.end(), newerFirst);
    // Put each item in its place by following the permutation's cycles: no second list.
    std::vector<bool> placed(order.size(), false);
    // order[t].second is the present index of the item that belongs at t. Times 10, 30, 20 sort to
    // the sources 1, 2, 0: item 0 is held, item 1 moves to place 0, item 2 to place 1, and the
    // held item fills place 2.
    for (size_t start = 0; start < order.size(); ++start) {
        // Skips places done as part of an earlier cycle and items already where they belong.
        if (placed[start] || order[start].second == static_cast<qsizetype>(start)) {
            placed[start] = true;
            continue;
        }
        ClipboardItem held = std::move(items[static_cast<qsizetype>(start)]);
        size_t target = start;
        for (;;) {
            // Marked along the whole cycle, so that the outer loop does not start on it again and
            // undo the moves.
            placed[target] = true;
            const auto source = static_cast<size_t>(order[target].second);
            if (source == start) {
                items[static_cast<qsizetype>(target)] = std::move(held);
                break;
            }
            items[static_cast<qsizetype>(target)] = std::move(items[static_cast<qsizetype>(source)]);
            target = source;
        }
    }
    if (report)
        *report = std::move(reader.unread);
    return items;
}

// The statement already orders and limits the rows, so nothing is sorted here. Rows left out by
// the reader are not replaced by older ones, so the list can be shorter than `limit`; rowsRead
// then still tells how many rows the select gave.
QList<ClipboardItem> ClipboardRepository::fetchNewest(int limit, int* rowsRead, FetchReport* report, KeyLookup lookup)
{
    sqlite3* db = connection();
    Statement statement(db, kFetchNewestSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare fetchNewest failed"), Statement::errorCode(db));
    // The value fills both uses of ?1. With a limit of 2 and times 50 and 90 in the two newest
    // rows, the bound is 50: an older row at 70 gets in, one at 40 does not, and the result is 90,
    // 70. A limit of 0 gives no rows; SQLite takes a negative one as no limit.
    if (!statement.bindInt64(1, limit))
        throw DatabaseError::queryFailed(QStringLiteral("Execute fetchNewest failed"));
    RowReader reader(encryption(), lookup, nullptr);
    QList<ClipboardItem> items;
    int rows = 0;
    for (;; ++rows) {
        const Statement::Step step = statement.step();
        if (step == Statement::Step::done) {
            // Both outputs are set only when the select has run to its end; a failed step throws
            // and leaves them unchanged.
            if (rowsRead)
                *rowsRead = rows;
            if (report)
                *report = std::move(reader.unread);
            return items;
        }
        if (step == Statement::Step::error)
            throw DatabaseError::queryFailed(QStringLiteral("Execute fetchNewest failed"), Statement::errorCode(db));
        if (std::optional<ClipboardItem> item = reader.read(statement))
            items.append(std::move(*item));
    }
}

void ClipboardRepository::deleteItem(const QUuid& id)
{
    sqlite3* db = connection();
    Statement statement(db, kDeleteSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare delete failed"), Statement::errorCode(db));
    // SQLite compares the id as text, so uuidString() has to spell it just as idString() did at
    // the insert. An id without a row is no error, since the step still ends in done.
    if (!statement.bindText(1, uuidString(id)) || statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute delete failed"), Statement::errorCode(db));
}

void ClipboardRepository::deleteItems(const QList<QUuid>& ids)
{
    sqlite3* db = connection();
    // The ids are deleted in one transaction, and commit() is reached only if every step
    // succeeded. An id that is not there counts as success, and an empty list commits without a
    // change.
    Transaction transaction(db);
    if (!transaction.isActive())
        throw DatabaseError::queryFailed(QStringLiteral("Begin delete failed: ") + transaction.errorText(), Statement::errorCode(db));
    Statement statement(db, kDeleteSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare delete failed"), Statement::errorCode(db));
    for (const QUuid& id : ids) {
        if (!statement.bindText(1, uuidString(id)) || statement.step() != Statement::Step::done)
            throw DatabaseError::queryFailed(QStringLiteral("Execute delete failed"), Statement::errorCode(db));
        // Needed before the next id can be bound to the same statement.
        statement.reset();
    }
    if (!transaction.commit())
        throw DatabaseError::queryFailed(QStringLiteral("Commit delete failed: ") + transaction.errorText(), Statement::errorCode(db));
}

void ClipboardRepository::updatePinned(const QUuid& id, bool isPinned)
{
    updateFlag(id, ItemFlagColumn::isPinned, isPinned);
}

void ClipboardRepository::updateFavorite(const QUuid& id, bool isFavorite)
{
    updateFlag(id, ItemFlagColumn::isFavorite, isFavorite);
}

// Sets one flag and leaves updated_at alone, so pinning or favouring an item does not move it in
// the fetched order. An id without a row changes nothing and does not throw.
void ClipboardRepository::updateFlag(const QUuid& id, ItemFlagColumn column, bool value)
{
    sqlite3* db = connection();
    // The column name comes from this fixed list only, never from outside input.
    const QString name = column == ItemFlagColumn::isPinned ? QStringLiteral("is_pinned") : QStringLiteral("is_favorite");
    // A column name cannot be bound as a parameter, so it is joined into the statement; the value
    // and the id are bound.
    const QByteArray sql = "UPDATE clipboard_items SET " + name.toLatin1() + " = ? WHERE id = ?;";
    Statement statement(db, sql.constData());
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare update ") + name + QStringLiteral(" failed"), Statement::errorCode(db));
    if (!statement.bindInt64(1, value ? 1 : 0) || !statement.bindText(2, uuidString(id))
        || statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute update ") + name + QStringLiteral(" failed"), Statement::errorCode(db));
}

} // namespace pastrelo
