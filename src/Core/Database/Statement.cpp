#include "Statement.h"

#include <sqlite3.h>

namespace pastrelo {

Statement::Statement(sqlite3* db, const char* sql)
{
    if (!db || !sql)
        return;
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

bool Statement::bindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return m_stmt && sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindUtf8NoCopy(int index, const QByteArray& utf8)
{
    return m_stmt && sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                         SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindText(int index, const std::optional<QString>& text)
{
    return text ? bindText(index, *text) : bindNull(index);
}

bool Statement::bindDouble(int index, double value)
{
    return m_stmt && sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindInt64(int index, qint64 value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    return m_stmt && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

Statement::Step Statement::step()
{
    if (!m_stmt)
        return Step::error;
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW: return Step::row;
    case SQLITE_DONE: return Step::done;
    default: return Step::error;
    }
}

bool Statement::reset()
{
    if (!m_stmt)
        return false;
    // sqlite3_reset repeats the last step's error; the statement is reusable either way.
    sqlite3_reset(m_stmt);
    return sqlite3_clear_bindings(m_stmt) == SQLITE_OK;
}

bool Statement::isNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::columnInt64(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double Statement::columnDouble(int column) const
{
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

QString Statement::columnText(int column) const
{
    if (!m_stmt)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::columnBytes(int column) const
{
    if (!m_stmt)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

std::optional<QString> Statement::columnOptionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return columnText(column);
}

bool Statement::exec(sqlite3* db, const char* sql, QString* errorText)
{
    char* message = nullptr;
    const int rc = db ? sqlite3_exec(db, sql, nullptr, nullptr, &message) : SQLITE_MISUSE;
    if (rc != SQLITE_OK && errorText)
        *errorText = message ? QString::fromUtf8(message) : QStringLiteral("Unknown error");
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

QString Statement::errorText(sqlite3* db)
{
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    return message ? QString::fromUtf8(message) : QStringLiteral("Unknown error");
}

int Statement::errorCode(sqlite3* db)
{
    return db ? sqlite3_extended_errcode(db) : 0;
}

} // namespace pastrelo
