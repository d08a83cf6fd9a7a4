#pragma once

#include "Core/Database/Statement.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

namespace pastrelo::test {

// Holds a database's write lock from a connection of its own until released, as another program
// writing the same file would: a write of the store's waits on it meanwhile.
class WriteLock {
public:
    explicit WriteLock(const QByteArray& file)
    {
        sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_TRUE(Statement::exec(m_db, "BEGIN IMMEDIATE;"));
    }
    ~WriteLock()
    {
        release();
        sqlite3_close(m_db);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            Statement::exec(m_db, "COMMIT;");
    }
    // Released from another thread while this one blocks on the lock (a store that finishes its
    // write as it goes); join the thread before the lock goes.
    [[nodiscard]] std::thread releaseAfter(std::chrono::milliseconds delay)
    {
        return std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }

private:
    sqlite3* m_db = nullptr;
    bool m_released = false;
};

} // namespace pastrelo::test
