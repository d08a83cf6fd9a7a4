#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace pastrelo::Paths {
namespace {

QString fromEnv(const char* name, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(name);
    // XDG base-directory rules: a relative value is ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

QString dataHome() { return fromEnv("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString configHome() { return fromEnv("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString cacheHome() { return fromEnv("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QString runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QString fallback = cacheHome() + QStringLiteral("/Pastrelo/runtime");
    ensurePrivateDir(fallback);
    return fallback;
}

bool makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    QByteArray name = QFile::encodeName(clean);
    // From the top down, so that each parent made gets the mode too.
    for (qsizetype at = name.indexOf('/', 1); ; at = name.indexOf('/', at + 1)) {
        const QByteArray prefix = at < 0 ? name : name.left(at);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            break;
    }
    struct stat info = {};
    return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ensurePrivateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!makeFolders(path))
        return false;
    // A shared folder such as /tmp is never ours to narrow: closing it would break every other
    // user and program of the machine, and nothing private belongs directly in it.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & S_ISVTX))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool makePrivateFile(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace pastrelo::Paths
