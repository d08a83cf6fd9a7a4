#include "FailureCause.h"

#include "DatabaseError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace pastrelo::FailureCause {

QString ofEngineCode(int engineCode)
{
    switch (engineCode & 0xff) {
    case SQLITE_FULL: return QStringLiteral("the disk is full");
    case SQLITE_IOERR: return QStringLiteral("the disk reported an input/output error");
    case SQLITE_READONLY: return QStringLiteral("the history file is read-only");
    case SQLITE_CANTOPEN: return QStringLiteral("the history file cannot be opened");
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("access to the history file is denied");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("the history file is in use by another program");
    case SQLITE_NOTADB: return QStringLiteral("the history file is not a database");
    case SQLITE_CORRUPT: return QStringLiteral("the history file is damaged");
    default: return QString::fromUtf8(sqlite3_errstr(engineCode));
    }
}

QString ofErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EIO: return QStringLiteral("the disk reported an input/output error");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("access to the media folder is denied");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString of(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
        if (database->engineCode() != 0)
            return ofEngineCode(database->engineCode());
        // Only the missing connection comes without an engine code.
        if (database->kind() == DatabaseError::Kind::connectionFailed)
            return QStringLiteral("the history file is not open");
    }
    return QString::fromUtf8(error.what());
}

bool isDamage(int engineCode)
{
    const int primary = engineCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool isBusy(int engineCode)
{
    const int primary = engineCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isDamage(const std::exception& error)
{
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database && isDamage(database->engineCode());
}

bool isBusy(const std::exception& error)
{
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database && isBusy(database->engineCode());
}

} // namespace pastrelo::FailureCause
