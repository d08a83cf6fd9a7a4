#include "AsideFile.h"

#include <QFile>

#include <sys/stat.h>

namespace pastrelo::AsideFile {
namespace {

bool isTaken(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString freePath(const QString& path, const QDateTime& now, const QStringList& companionSuffixes)
{
    const QString base = path + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int attempt = 1;; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        bool taken = isTaken(candidate);
        for (qsizetype i = 0; !taken && i < companionSuffixes.size(); ++i)
            taken = isTaken(candidate + companionSuffixes.at(i));
        if (!taken)
            return candidate;
    }
}

} // namespace pastrelo::AsideFile
