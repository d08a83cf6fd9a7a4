#pragma once

#include "Platform/Workspace.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QProcess>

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

} // namespace pastrelo::test
