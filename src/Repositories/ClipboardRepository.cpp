#include "ClipboardRepository.h"

#include "Core/Database/DatabaseError.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/Statement.h"
#include "Core/Database/Transaction.h"
#include "Core/Security/EncryptionService.h"

#include <QTimeZone>

#include <cmath>

namespace pastrelo {
namespace {

constexpr const char* kInsertSql =
    "INSERT INTO clipboard_items (id, type, text_content, image_path, file_path, created_at, updated_at,"
    " source_app_name, source_bundle_id, content_hash, is_pinned, is_favorite, is_sensitive)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(id) DO UPDATE SET updated_at = excluded.updated_at, is_pinned = excluded.is_pinned,"
    " is_favorite = excluded.is_favorite, is_sensitive = excluded.is_sensitive;";

constexpr const char* kFetchAllSql =
    "SELECT id, type, text_content, image_path, file_path, created_at, updated_at, source_app_name,"
    " source_bundle_id, content_hash, is_pinned, is_favorite, is_sensitive"
    " FROM clipboard_items ORDER BY updated_at DESC;";

constexpr const char* kDeleteSql = "DELETE FROM clipboard_items WHERE id = ?;";

double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), QTimeZone::utc());
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Only the canonical 8-4-4-4-12 form (either letter case) names an item.
std::optional<QUuid> parseCanonicalUuid(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != QLatin1Char('-') : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

void bindItem(Statement& statement, const ClipboardItem& item)
{
    std::optional<QString> storedText;
    if (item.text) {
        storedText = EncryptionService::shared().encrypt(*item.text);
        if (!storedText)
            throw EncryptionService::CryptoException(EncryptionService::CryptoError::encryptionFailed);
    }
    const bool bound = statement.bindText(1, item.idString()) && statement.bindText(2, rawValue(item.type))
        && statement.bindText(3, storedText) && statement.bindText(4, item.imagePath)
        && statement.bindText(5, item.filePath) && statement.bindDouble(6, secondsSince1970(item.createdAt))
        && statement.bindDouble(7, secondsSince1970(item.updatedAt)) && statement.bindText(8, item.sourceAppName)
        && statement.bindText(9, item.sourceBundleIdentifier) && statement.bindText(10, item.contentHash)
        && statement.bindInt64(11, item.isPinned ? 1 : 0) && statement.bindInt64(12, item.isFavorite ? 1 : 0)
        && statement.bindInt64(13, item.isSensitive ? 1 : 0);
    if (!bound)
        throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"));
}

} // namespace

ClipboardRepository::ClipboardRepository(sqlite3* db)
    : m_customDb(db)
{
}

sqlite3* ClipboardRepository::connection() const
{
    sqlite3* db = m_customDb ? m_customDb : DatabaseManager::shared().db();
    if (!db)
        throw DatabaseError::connectionFailed(QStringLiteral("No DB"));
    return db;
}

void ClipboardRepository::insert(const ClipboardItem& item)
{
    sqlite3* db = connection();
    Statement statement(db, kInsertSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare insert failed"));
    bindItem(statement, item);
    if (statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"));
}

void ClipboardRepository::insertAll(const QList<ClipboardItem>& items)
{
    sqlite3* db = connection();
    Transaction transaction(db);
    if (!transaction.isActive())
        throw DatabaseError::queryFailed(QStringLiteral("Begin insert failed: ") + transaction.errorText());
    Statement statement(db, kInsertSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare insert failed"));
    for (const ClipboardItem& item : items) {
        bindItem(statement, item);
        if (statement.step() != Statement::Step::done)
            throw DatabaseError::queryFailed(QStringLiteral("Execute insert failed"));
        statement.reset();
    }
    if (!transaction.commit())
        throw DatabaseError::queryFailed(QStringLiteral("Commit insert failed: ") + transaction.errorText());
}

QList<ClipboardItem> ClipboardRepository::fetchAll()
{
    sqlite3* db = connection();
    Statement statement(db, kFetchAllSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare fetchAll failed"));

    EncryptionService& encryption = EncryptionService::shared();
    QList<ClipboardItem> items;
    for (;;) {
        const Statement::Step step = statement.step();
        if (step == Statement::Step::done)
            break;
        // A failed step must not pass a partial history off as the whole one.
        if (step == Statement::Step::error)
            throw DatabaseError::queryFailed(QStringLiteral("Execute fetchAll failed"));

        if (statement.isNull(0) || statement.isNull(1))
            continue;
        const std::optional<QUuid> id = parseCanonicalUuid(statement.columnText(0));
        if (!id)
            continue;
        const ClipboardType type = clipboardTypeFromRawValue(statement.columnText(1));

        std::optional<QString> text = statement.columnOptionalText(2);
        if (text) {
            // Rows written before encryption (or under a lost key) show their stored text.
            if (std::optional<QString> plain = encryption.decrypt(*text))
                text = std::move(plain);
        }
        items.append(ClipboardItem(*id, type, dateFromSeconds(statement.columnDouble(5)),
                                   dateFromSeconds(statement.columnDouble(6)), std::move(text),
                                   statement.columnOptionalText(3), statement.columnOptionalText(4),
                                   statement.columnOptionalText(7), statement.columnOptionalText(8),
                                   statement.isNull(10) ? false : statement.columnInt64(10) == 1,
                                   statement.isNull(11) ? false : statement.columnInt64(11) == 1,
                                   statement.isNull(12) ? false : statement.columnInt64(12) == 1,
                                   statement.columnOptionalText(9)));
    }
    return items;
}

void ClipboardRepository::deleteItem(const QUuid& id)
{
    sqlite3* db = connection();
    Statement statement(db, kDeleteSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare delete failed"));
    if (!statement.bindText(1, uuidString(id)) || statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute delete failed"));
}

void ClipboardRepository::deleteItems(const QList<QUuid>& ids)
{
    sqlite3* db = connection();
    Transaction transaction(db);
    if (!transaction.isActive())
        throw DatabaseError::queryFailed(QStringLiteral("Begin delete failed: ") + transaction.errorText());
    Statement statement(db, kDeleteSql);
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare delete failed"));
    for (const QUuid& id : ids) {
        if (!statement.bindText(1, uuidString(id)) || statement.step() != Statement::Step::done)
            throw DatabaseError::queryFailed(QStringLiteral("Execute delete failed"));
        statement.reset();
    }
    if (!transaction.commit())
        throw DatabaseError::queryFailed(QStringLiteral("Commit delete failed: ") + transaction.errorText());
}

void ClipboardRepository::updatePinned(const QUuid& id, bool isPinned)
{
    updateFlag(id, ItemFlagColumn::isPinned, isPinned);
}

void ClipboardRepository::updateFavorite(const QUuid& id, bool isFavorite)
{
    updateFlag(id, ItemFlagColumn::isFavorite, isFavorite);
}

void ClipboardRepository::updateFlag(const QUuid& id, ItemFlagColumn column, bool value)
{
    sqlite3* db = connection();
    // The column name comes from this fixed list only, never from outside input.
    const QString name = column == ItemFlagColumn::isPinned ? QStringLiteral("is_pinned") : QStringLiteral("is_favorite");
    const QByteArray sql = "UPDATE clipboard_items SET " + name.toLatin1() + " = ? WHERE id = ?;";
    Statement statement(db, sql.constData());
    if (!statement.isValid())
        throw DatabaseError::queryFailed(QStringLiteral("Prepare update ") + name + QStringLiteral(" failed"));
    if (!statement.bindInt64(1, value ? 1 : 0) || !statement.bindText(2, uuidString(id))
        || statement.step() != Statement::Step::done)
        throw DatabaseError::queryFailed(QStringLiteral("Execute update ") + name + QStringLiteral(" failed"));
}

} // namespace pastrelo
