/*
 * Runs a child process and cuts its standard output into lines. Both waitForLine and lines read
 * through collect, which moves finished lines from m_pending to m_lines. Lines already collected
 * stay readable after stop, which discards the QProcess.
 */
#include "X11TestSupport.h"

#include "support/TestSupport.h"

#include <signal.h>

namespace pastrelo::test {

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const QByteArray& input,
                         bool closeInput)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start();
    if (!m_process->waitForStarted(5000))
        return false;
    if (!input.isEmpty())
        m_process->write(input);
    // The child sees end of input once the data is written; callers that keep the channel open
    // pass false.
    if (closeInput)
        m_process->closeWriteChannel();
    return true;
}

void ChildProcess::collect()
{
    if (!m_process)
        return;
    // An unfinished line waits here for its rest: "rea" and then "dy 1 2\n" give the single line
    // "ready 1 2".
    m_pending += m_process->readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
    }
}

QByteArray ChildProcess::waitForLine(const QByteArray& prefix, std::chrono::milliseconds timeout)
{
    QByteArray found;
    waitUntil(
        [&] {
            collect();
            // The search starts at the oldest line, so a line that came before the call matches at
            // once, and the earliest match is returned.
            for (const QByteArray& line : m_lines) {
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

QList<QByteArray> ChildProcess::lines()
{
    collect();
    return m_lines;
}

qint64 ChildProcess::pid() const
{
    // Zero before start and after stop.
    return m_process ? m_process->processId() : 0;
}

bool ChildProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ChildProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A stopped process cannot act on SIGTERM.
        ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT);
        m_process->terminate();
        // SIGKILL follows only if the child ignores the request for three seconds.
        if (!waitUntil([&] { return m_process->state() == QProcess::NotRunning; }, std::chrono::seconds(3))) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

QString platformTestHelper()
{
    return QStringLiteral(PASTRELO_PLATFORM_TEST_HELPER);
}

} // namespace pastrelo::test
