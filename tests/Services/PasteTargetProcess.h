#pragma once

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/Paths.h"
#include "Platform/Workspace.h"
#include "Services/PasteEnvironment.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

namespace pastrelo::test {

// Another application to paste into (PasteTargetHelper), started, read and stopped by this object.
class PasteTarget {
public:
    explicit PasteTarget(const QString& mode)
    {
        m_process.start(QStringLiteral(PASTRELO_PASTE_TARGET), {mode});
        m_started = m_process.waitForStarted(5000) && !waitForLine("ready").isEmpty();
    }
    ~PasteTarget()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }

    // Waits (running our event loop, so our clipboard can answer) for a line that starts with the prefix.
    QByteArray waitForLine(const QByteArray& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        QByteArray found;
        waitUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                for (const QByteArray& line : m_output.split('\n')) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

inline std::optional<RunningApplication> frontmostWithPid(qint64 pid)
{
    std::optional<RunningApplication> found;
    waitUntil([&] {
        found = Workspace::shared().frontmostApplication();
        return found && found->processIdentifier == pid;
    });
    return found;
}

// A window of ours playing the open panel, with the target remembered as the previous
// application. Another window of another process (the decoy) was activated after the target,
// so the window manager would hand the focus to the decoy when the panel goes: only the
// re-activation brings the target back.
class OpenPanel {
public:
    // The panel is the given window, or else a plain window of its own.
    explicit OpenPanel(QWindow* window = nullptr)
        : m_own(window ? nullptr : std::make_unique<QWindow>())
        , m_window(window ? window : m_own.get())
    {
    }

    QWindow& window() { return *m_window; }

    bool open(const PasteTarget& target)
    {
        previousApp = frontmostWithPid(target.pid());
        if (!previousApp)
            return false;
        decoy = std::make_unique<PasteTarget>(QStringLiteral("text"));
        if (!decoy->started() || !frontmostWithPid(decoy->pid()))
            return false;
        m_window->setTitle(QStringLiteral("Panel"));
        if (m_window->width() < 50)
            m_window->resize(200, 200);
        m_window->show();
        m_window->requestActivate();
        return waitUntil([&] { return QGuiApplication::focusWindow() == m_window; });
    }

    PasteEnvironment environment()
    {
        PasteEnvironment env = PasteEnvironment::system();
        env.closeMainWindow = [this] { m_window->hide(); };
        env.previousApp = [this] { return previousApp; };
        return env;
    }

    std::optional<RunningApplication> previousApp;
    std::unique_ptr<PasteTarget> decoy;

private:
    std::unique_ptr<QWindow> m_own;
    QWindow* m_window;
};

// The capture pipeline running on the system clipboard, recording into a database in the
// test's data folder, as the program does.
class WatchedHistory {
public:
    WatchedHistory()
    {
        m_database.open();
        DatabaseMigration::migrate(m_database.db());
        m_store = std::make_unique<ClipboardStore>(ClipboardRepository(m_database.db()));
        m_monitor = std::make_unique<ClipboardMonitor>(*m_store);
        m_monitor->start();
    }

    ClipboardStore& store() { return *m_store; }
    ClipboardMonitor& monitor() { return *m_monitor; }
    bool recorded(const QString& text) const
    {
        return std::any_of(m_store->items().cbegin(), m_store->items().cend(),
                           [&](const ClipboardItem& item) { return item.text == text; });
    }

private:
    DatabaseManager m_database{[] { return Paths::dataHome(); }};
    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<ClipboardMonitor> m_monitor;
};

} // namespace pastrelo::test
