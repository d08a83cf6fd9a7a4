#include "DatabaseRecovery.h"

#include "Statement.h"
#include "Platform/AsideFile.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace pastrelo::DatabaseRecovery {
namespace {

const QStringList& companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

bool isPresent(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

std::optional<QString> quickCheckProblem(sqlite3* db)
{
    Statement check(db, "PRAGMA quick_check;");
    if (!check.isValid())
        return Statement::errorText(db);
    if (check.step() != Statement::Step::row)
        return Statement::errorText(db);
    const QString answer = check.columnText(0);
    if (answer == QLatin1String("ok"))
        return std::nullopt;
    return answer;
}

std::optional<QString> moveAside(const QString& databasePath, const QDateTime& now, QString* error)
{
    const QString aside = AsideFile::freePath(databasePath, now, companionSuffixes());
    QStringList moved; // suffixes done, "" for the file itself
    const auto undo = [&] {
        for (const QString& suffix : std::as_const(moved))
            renameFile(aside + suffix, databasePath + suffix);
    };
    for (const QString& suffix : QStringList{QString()} + companionSuffixes()) {
        if (!suffix.isEmpty() && !isPresent(databasePath + suffix))
            continue; // a missing companion is normal
        if (!renameFile(databasePath + suffix, aside + suffix)) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            undo();
            return std::nullopt;
        }
        moved.append(suffix);
        Paths::makePrivateFile(aside + suffix);
    }
    return aside;
}

bool keepsMovedAsideHistory(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    const QStringList kept = database.dir().entryList({database.fileName() + QStringLiteral(".corrupt-*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    return !kept.isEmpty();
}

} // namespace pastrelo::DatabaseRecovery
