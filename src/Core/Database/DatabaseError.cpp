/*
 * Builds the database layer's exceptions, one factory for each kind, and composes their readable
 * text.
 */
#include "DatabaseError.h"

namespace pastrelo {

DatabaseError::DatabaseError(Kind kind, QString message, int engineCode)
    : m_kind(kind), m_message(std::move(message)), m_engineCode(engineCode)
{
    // Stored because what() returns a pointer into these bytes, which must last as long as the
    // exception. description() reads m_kind and m_message, which the initializer list has already
    // set.
    m_what = description().toUtf8();
}

DatabaseError DatabaseError::connectionFailed(const QString& message, int engineCode)
{
    return DatabaseError(Kind::connectionFailed, message, engineCode);
}

DatabaseError DatabaseError::queryFailed(const QString& message, int engineCode)
{
    return DatabaseError(Kind::queryFailed, message, engineCode);
}

DatabaseError DatabaseError::migrationFailed(const QString& message, int engineCode)
{
    return DatabaseError(Kind::migrationFailed, message, engineCode);
}

QString DatabaseError::description() const
{
    switch (m_kind) {
    case Kind::connectionFailed: return QStringLiteral("Database connection failed: ") + m_message;
    case Kind::queryFailed: return QStringLiteral("Query failed: ") + m_message;
    case Kind::migrationFailed: return QStringLiteral("Migration failed: ") + m_message;
    }
    return m_message;
}

} // namespace pastrelo
