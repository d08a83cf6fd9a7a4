#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace pastrelo::test {

QString testRoot()
{
    return qEnvironmentVariable("PASTRELO_TEST_ROOT");
}

QString makeTempDir(const QString& prefix)
{
    const QString path = testRoot() + QLatin1Char('/') + prefix + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

int runProcess(const QString& program, const QStringList& arguments, QByteArray* output,
               const QByteArray& input, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(5000))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // Keep our own event loop turning: the other process may be talking to our clipboard.
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int modeOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

QString artifactPath(const QString& fileName)
{
    const QString folder = QStringLiteral(PASTRELO_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

ScopedNoticeCapture::ScopedNoticeCapture()
{
    m_previous = UserNotice::setPresenter([notices = m_notices](const UserNotice::Notice& notice) { notices->append(notice); });
    m_notices->clear(); // those that were waiting
}

ScopedNoticeCapture::~ScopedNoticeCapture()
{
    UserNotice::setPresenter(std::move(m_previous));
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    // The write fails with EFBIG instead of the process being stopped.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

ExtraXServer::ExtraXServer(const QStringList& extraArguments)
    : m_process(std::make_unique<QProcess>())
{
    // The server picks a free number itself and writes it on its standard output, so a
    // display another test desktop starts at the same moment is never taken for it.
    m_process->start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                         QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                         QStringLiteral("-screen"), QStringLiteral("0"),
                                                         QStringLiteral("640x480x24")}
                                                 + extraArguments);
    if (!m_process->waitForStarted(5000))
        return;
    QByteArray number;
    QDeadlineTimer deadline(10000);
    while (!number.endsWith('\n') && !deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(100);
        number += m_process->readAllStandardOutput();
    }
    if (number.endsWith('\n'))
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

ExtraXServer::~ExtraXServer()
{
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(3000);
}

} // namespace pastrelo::test
