#include "DatabaseError.h"

namespace pastrelo {

DatabaseError::DatabaseError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message))
{
    m_what = description().toUtf8();
}

DatabaseError DatabaseError::connectionFailed(const QString& message)
{
    return DatabaseError(Kind::connectionFailed, message);
}

DatabaseError DatabaseError::queryFailed(const QString& message)
{
    return DatabaseError(Kind::queryFailed, message);
}

DatabaseError DatabaseError::migrationFailed(const QString& message)
{
    return DatabaseError(Kind::migrationFailed, message);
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
