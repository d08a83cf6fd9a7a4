#pragma once

#include <QString>

#include <functional>

#include <sys/types.h>

struct sqlite3;

namespace pastrelo {

// Owner of the one connection to the history database "<data>/Pastrelo/Pastrelo.sqlite".
// The connection is opened once, at start-up, and closed when the manager is destroyed.
class DatabaseManager {
public:
    // Gives the per-user application data folder; an empty text means there is none.
    using DataFolderProvider = std::function<QString()>;

    static inline const QString folderName = QStringLiteral("Pastrelo");
    static inline const QString legacyFolderName = QStringLiteral("Jotwheel");
    static inline const QString fileName = QStringLiteral("Pastrelo.sqlite");
    static inline const QString legacyFileName = QStringLiteral("Jotwheel.sqlite");
    // How long a statement of a worker's connection waits for a lock another connection holds.
    static constexpr int busyTimeoutMs = 5000;
    // The same for this connection, which the main thread uses: a write that meets another
    // program's lock (a database browser, a backup) gives up at once and waits in the store's
    // queue for the next round, rather than freezing the program.
    static constexpr int mainBusyTimeoutMs = 10;

    // The process's manager, on the XDG data folder.
    static DatabaseManager& shared();

    // A manager of its own on another data folder (tests).
    explicit DatabaseManager(DataFolderProvider dataFolder);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Prepares the folder (adopting the earlier product's folder and files) and opens the
    // connection. Does nothing once a handle exists. Throws DatabaseError, or
    // std::filesystem::filesystem_error when the folder cannot be made.
    void open();

    // The connection, or null before open().
    sqlite3* db() const noexcept { return m_db; }

    // Paths used by the last open() (also when it failed); empty before, or without a data folder.
    const QString& folderPath() const noexcept { return m_folderPath; }
    const QString& databasePath() const noexcept { return m_databasePath; }

    // Closes the connection, also one whose open failed, so that the next open() starts anew.
    void close();

    // Tests: close the connection and use another data folder for the next open().
    void resetForTesting(DataFolderProvider dataFolder);

    // How open() reads the file's first bytes before the engine sees it (as read(2)); tests
    // give one that fails.
    using HeaderRead = std::function<ssize_t(int fd, void* buffer, size_t size)>;
    void setHeaderReadForTesting(HeaderRead read) { m_readHeader = std::move(read); }

private:

    DataFolderProvider m_dataFolder;
    HeaderRead m_readHeader;
    sqlite3* m_db = nullptr;
    QString m_folderPath;
    QString m_databasePath;
};

} // namespace pastrelo
