#include "MediaSweeper.h"

#include "FileStorage.h"
#include "Core/Database/Statement.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include <sys/stat.h>

namespace pastrelo::MediaSweeper {
namespace {

// The last path component of every stored image and file path; none when the rows cannot be
// read completely (then nothing may be taken for unreferenced).
std::optional<QSet<QString>> referencedNames(sqlite3* db)
{
    if (!db)
        return std::nullopt;
    Statement statement(db, "SELECT image_path, file_path FROM clipboard_items;");
    if (!statement.isValid())
        return std::nullopt;
    QSet<QString> names;
    for (;;) {
        const Statement::Step step = statement.step();
        if (step == Statement::Step::done)
            return names;
        if (step == Statement::Step::error)
            return std::nullopt;
        for (int column = 0; column < 2; ++column) {
            if (statement.isNull(column))
                continue;
            const QString path = statement.columnText(column);
            // By name, not by whole path: a moved data folder keeps its names.
            names.insert(path.section(QLatin1Char('/'), -1));
        }
    }
}

int sweep(const QString& folder, const QRegularExpression& ownName, const QSet<QString>& referenced,
          const QDateTime& before)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    for (const QString& name : entries) {
        if (referenced.contains(name) || !ownName.match(name).hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        const qint64 changed = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (changed >= before.toMSecsSinceEpoch())
            continue; // being written now, or just written: its row may still come
        const bool gone = S_ISDIR(info.st_mode) ? QDir(path).removeRecursively() // links inside are removed, not followed
                                                : QFile::remove(path);
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace

int removeUnreferenced(sqlite3* db, const QString& imagesFolder, const QString& filesFolder, const QDateTime& before)
{
    const std::optional<QSet<QString>> referenced = referencedNames(db);
    if (!referenced)
        return 0;
    static const QString uuid = QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    static const QRegularExpression image(QRegularExpression::anchoredPattern(uuid + QStringLiteral("\\.(png|gif)")));
    static const QRegularExpression file(QRegularExpression::anchoredPattern(uuid + QStringLiteral("_.+")),
                                         QRegularExpression::DotMatchesEverythingOption);
    const int removed = sweep(imagesFolder, image, *referenced, before) + sweep(filesFolder, file, *referenced, before);
    if (removed > 0)
        SystemLog::log(QStringLiteral("[Database] Removed %1 media files that no item refers to").arg(removed));
    return removed;
}

int removeUnreferenced(sqlite3* db)
{
    return removeUnreferenced(db, FileStorage::imagesDirectory(), FileStorage::filesDirectory(),
                              QDateTime::currentDateTime());
}

} // namespace pastrelo::MediaSweeper
