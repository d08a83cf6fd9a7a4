#include "DatabaseManager.h"

#include "DatabaseError.h"
#include "Platform/Paths.h"
#include "Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pastrelo {
namespace {

const QStringList& companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

bool isPresent(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void restrictToOwner(const QString& path)
{
    if (QFileInfo::exists(path))
        Paths::makePrivateFile(path);
}

// Creates an empty file readable by the owner only, so the engine never makes it with the
// umask's wider mode (it would hold the history until the chmod after opening).
void createPrivateFileIfMissing(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// An empty or missing file becomes a new database; anything else must begin as one does.
bool hasDatabaseHeader(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return true; // what the engine makes of it, it reports itself
    static const QByteArray magic("SQLite format 3", 16); // with its terminating NUL
    return file.read(magic.size()) == magic;
}

} // namespace

DatabaseManager& DatabaseManager::shared()
{
    static DatabaseManager manager([] { return Paths::dataHome(); });
    return manager;
}

DatabaseManager::DatabaseManager(DataFolderProvider dataFolder)
    : m_dataFolder(std::move(dataFolder))
{
}

DatabaseManager::~DatabaseManager()
{
    close();
}

void DatabaseManager::close()
{
    if (m_db) {
        // v2: statements still alive elsewhere keep the connection until they are finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void DatabaseManager::resetForTesting(DataFolderProvider dataFolder)
{
    close();
    m_dataFolder = std::move(dataFolder);
    m_folderPath.clear();
    m_databasePath.clear();
}

void DatabaseManager::open()
{
    if (m_db)
        return;

    const QString dataFolder = m_dataFolder ? m_dataFolder() : QString();
    if (dataFolder.isEmpty())
        throw DatabaseError::connectionFailed(QStringLiteral("Application Support directory not accessible"));

    const QString folder = dataFolder + QLatin1Char('/') + folderName;
    const QString legacyFolder = dataFolder + QLatin1Char('/') + legacyFolderName;
    const QString path = folder + QLatin1Char('/') + fileName;
    // Known before anything can fail: a failure names the file it was about.
    m_folderPath = folder;
    m_databasePath = path;
    if (!isPresent(folder) && QFileInfo(legacyFolder).isDir())
        QDir().rename(legacyFolder, folder); // a failed move leaves both as they were

    if (QFileInfo(folder).isDir()) {
        Paths::ensurePrivateDir(folder);
    } else {
        std::error_code error;
        const std::filesystem::path fsFolder(QFile::encodeName(folder).toStdString());
        std::filesystem::create_directories(fsFolder, error);
        if (error)
            throw std::filesystem::filesystem_error("Could not create the database folder", fsFolder, error);
        if (!Paths::ensurePrivateDir(folder))
            throw std::filesystem::filesystem_error("Could not restrict the database folder", fsFolder,
                                                    std::make_error_code(std::errc::operation_not_permitted));
    }

    const QString legacyPath = folder + QLatin1Char('/') + legacyFileName;
    if (!isPresent(path) && isPresent(legacyPath)) {
        QFile::rename(legacyPath, path);
        for (const QString& suffix : companionSuffixes())
            QFile::rename(legacyPath + suffix, path + suffix); // a missing companion is normal
    }

    // Checked before the engine sees the file: on a file that is no database it would still take
    // a "-wal" beside it for its own, and delete it on closing.
    if (!hasDatabaseHeader(path))
        throw DatabaseError::connectionFailed(QStringLiteral("file is not a database"), SQLITE_NOTADB);
    createPrivateFileIfMissing(path);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // The failed handle stays until close(): calls made meanwhile fail on it, never reopen.
        throw DatabaseError::connectionFailed(Statement::errorText(m_db), m_db ? Statement::errorCode(m_db) : rc);
    }
    restrictToOwner(path);

    // Settings of the connection; a failure here does not stop the open. The wait for locks comes
    // last: on a file another program keeps locked, the others fail at once instead of waiting.
    Statement::exec(m_db, "PRAGMA journal_mode = WAL;");
    Statement::exec(m_db, "PRAGMA synchronous = NORMAL;");
    Statement::exec(m_db, ("PRAGMA busy_timeout = " + QByteArray::number(mainBusyTimeoutMs) + ';').constData());

    // Companions adopted from the earlier name keep their old mode otherwise.
    for (const QString& suffix : companionSuffixes())
        restrictToOwner(path + suffix);
}

} // namespace pastrelo
