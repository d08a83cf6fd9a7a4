/*
 * Keeps the helper's whole output in one buffer: start waits there for the first line, and
 * pressCount counts the presses in it.
 */
#include "X11GrabHelperProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace pastrelo::test {

X11GrabHelperProcess::~X11GrabHelperProcess()
{
    stop();
}

QString X11GrabHelperProcess::start(const QString& keysym, const QString& modifiers)
{
    m_output.clear();
    m_process.start(QStringLiteral(PASTRELO_GRAB_HELPER), {keysym, modifiers});
    if (!m_process.waitForStarted(5000))
        return {};
    QDeadlineTimer deadline(5000);
    // Output may arrive in pieces, so reading goes on until a full line is there or five seconds
    // have passed.
    while (!m_output.contains('\n') && !deadline.hasExpired()) {
        m_process.waitForReadyRead(100);
        m_output += m_process.readAllStandardOutput();
    }
    const qsizetype end = m_output.indexOf('\n');
    return end < 0 ? QString() : QString::fromLatin1(m_output.left(end));
}

int X11GrabHelperProcess::pressCount()
{
    // Returns early once data arrives. The count is the total since start, not since the last
    // call.
    m_process.waitForReadyRead(200);
    m_output += m_process.readAllStandardOutput();
    return static_cast<int>(m_output.count("pressed\n"));
}

void X11GrabHelperProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

} // namespace pastrelo::test
