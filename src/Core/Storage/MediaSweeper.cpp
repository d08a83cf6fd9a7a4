#include "MediaSweeper.h"

#include "FileStorage.h"
#include "Core/Database/Statement.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <optional>

#include <dirent.h>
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
            names.insert(mediaName(statement.columnText(column)));
        }
    }
}

struct Entry {
    QString name;
    QString path;
    bool isFolder = false;
};

// The folder's entries named the program's way, not known, and last changed before `before`.
QList<Entry> candidates(const QString& folder, const QRegularExpression& ownName, const QSet<QString>& known,
                        const QDateTime& before)
{
    QList<Entry> found;
    if (folder.isEmpty())
        return found;
    // Read by name only: a listing that asked about each entry took 40 ms over 10,000 images.
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return found;
    QStringList entries;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(directory);
    for (const QString& name : std::as_const(entries)) {
        if (known.contains(name) || !ownName.match(name).hasMatch() || FileStorage::isCopyInFlight(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        const qint64 changed = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (changed >= before.toMSecsSinceEpoch())
            continue; // being written now, or just written: its row may still come
        found.append({name, path, S_ISDIR(info.st_mode)});
    }
    return found;
}

} // namespace

int removeUnreferenced(sqlite3* db, const QString& imagesFolder, const QString& filesFolder, const QDateTime& before,
                       const QSet<QString>& known)
{
    static const QString uuid = QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    static const QRegularExpression image(QRegularExpression::anchoredPattern(uuid + QStringLiteral("\\.(png|gif)")));
    static const QRegularExpression file(QRegularExpression::anchoredPattern(uuid + QStringLiteral("_.+")),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QList<Entry> unknown = candidates(imagesFolder, image, known, before) + candidates(filesFolder, file, known, before);
    if (unknown.isEmpty())
        return 0; // every entry belongs to the history: the rows need not be read
    const std::optional<QSet<QString>> referenced = referencedNames(db);
    if (!referenced)
        return 0;
    int removed = 0;
    for (const Entry& entry : unknown) {
        // A copy started since the folder was read is in flight by now.
        if (referenced->contains(entry.name) || FileStorage::isCopyInFlight(entry.name))
            continue;
        const bool gone = entry.isFolder ? QDir(entry.path).removeRecursively() // links inside are removed, not followed
                                         : QFile::remove(entry.path);
        if (gone)
            ++removed;
    }
    if (removed > 0)
        SystemLog::log(QStringLiteral("[Database] Removed %1 media files that no item refers to").arg(removed));
    return removed;
}

QString mediaName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

int removeUnreferenced(sqlite3* db, const QSet<QString>& known)
{
    return removeUnreferenced(db, FileStorage::imagesDirectory(), FileStorage::filesDirectory(),
                              QDateTime::currentDateTime(), known);
}

} // namespace pastrelo::MediaSweeper
