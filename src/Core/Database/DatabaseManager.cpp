#include "DatabaseManager.h"

#include "DatabaseError.h"
#include "Platform/Paths.h"
#include "Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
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

enum class Header { database, notDatabase };

// An empty or missing file becomes a new database; anything else must begin as one does. A read
// that fails says nothing about the file (a disk or network hiccup): it throws, so the file is
// tried again later instead of being taken for something else and moved aside.
Header checkHeader(const QString& path, const DatabaseManager::HeaderRead& read)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Header::database; // what the engine makes of it, it reports itself
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        ::close(fd);
        return Header::database;
    }
    static const QByteArray magic("SQLite format 3", 16); // with its terminating NUL
    QByteArray header(magic.size(), '\0');
    qsizetype got = 0;
    int error = 0;
    while (got < header.size()) {
        const ssize_t n = read(fd, header.data() + got, static_cast<size_t>(header.size() - got));
        if (n > 0)
            got += n;
        else if (n == 0)
            break;
        else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    if (error != 0)
        throw DatabaseError::connectionFailed(QStringLiteral("Could not read the database file: ")
                                                  + QString::fromLocal8Bit(std::strerror(error)),
                                              SQLITE_IOERR_READ);
    return header.left(got) == magic ? Header::database : Header::notDatabase;
}

} // namespace

DatabaseManager& DatabaseManager::shared()
{
    static DatabaseManager manager([] { return Paths::dataHome(); });
    return manager;
}

DatabaseManager::DatabaseManager(DataFolderProvider dataFolder)
    : m_dataFolder(std::move(dataFolder))
    , m_readHeader([](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); })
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
    if (checkHeader(path, m_readHeader) == Header::notDatabase)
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
