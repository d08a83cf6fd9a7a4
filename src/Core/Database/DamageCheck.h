#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

namespace pastrelo {

// PRAGMA quick_check of a database file on a thread of its own, over a read-only connection of
// its own: it reads the whole file, which the main thread must not wait for. `done` runs on
// `context`'s thread with what DatabaseRecovery::quickCheckProblem found (none also when the file
// could not be opened for reading); not at all when the check is destroyed first (the destructor
// interrupts and joins it). The context outlives the check.
class DamageCheck {
public:
    using Done = std::function<void(std::optional<QString> problem)>;

    DamageCheck(QByteArray databaseFile, QObject* context, Done done);
    ~DamageCheck();
    DamageCheck(const DamageCheck&) = delete;
    DamageCheck& operator=(const DamageCheck&) = delete;

private:
    void run(const QByteArray& databaseFile);

    std::mutex m_lock;
    sqlite3* m_db = nullptr; // while it reads, for the destructor's interrupt
    bool m_cancelled = false;
    QObject* m_context; // outlives the check
    Done m_done;
    std::thread m_thread;
};

} // namespace pastrelo
