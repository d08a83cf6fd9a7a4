#include "SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <syslog.h>

namespace pastrelo {
namespace {

QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

SystemLog::Sink& logSink()
{
    static SystemLog::Sink sink;
    return sink;
}

SystemLog::Sink& printSink()
{
    static SystemLog::Sink sink;
    return sink;
}

void defaultLog(const QString& line)
{
    static const bool opened = [] {
        openlog("pastrelo", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    const QByteArray utf8 = line.toUtf8();
    syslog(LOG_NOTICE, "%s", utf8.constData());
}

void defaultPrint(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void SystemLog::log(const QString& line)
{
    Sink sink;
    {
        QMutexLocker locker(&sinkMutex());
        sink = logSink();
    }
    if (sink)
        sink(line);
    else
        defaultLog(line);
}

void SystemLog::print(const QString& line)
{
    Sink sink;
    {
        QMutexLocker locker(&sinkMutex());
        sink = printSink();
    }
    if (sink)
        sink(line);
    else
        defaultPrint(line);
}

SystemLog::Sink SystemLog::setLogSink(Sink sink)
{
    QMutexLocker locker(&sinkMutex());
    return std::exchange(logSink(), std::move(sink));
}

SystemLog::Sink SystemLog::setPrintSink(Sink sink)
{
    QMutexLocker locker(&sinkMutex());
    return std::exchange(printSink(), std::move(sink));
}

struct ScopedLogCapture::State {
    QMutex mutex;
    QStringList logged;
    QStringList printed;
};

ScopedLogCapture::ScopedLogCapture()
    : m_state(std::make_shared<State>())
{
    auto state = m_state;
    m_previousLog = SystemLog::setLogSink([state](const QString& line) {
        QMutexLocker locker(&state->mutex);
        state->logged.append(line);
    });
    m_previousPrint = SystemLog::setPrintSink([state](const QString& line) {
        QMutexLocker locker(&state->mutex);
        state->printed.append(line);
    });
}

ScopedLogCapture::~ScopedLogCapture()
{
    SystemLog::setLogSink(std::move(m_previousLog));
    SystemLog::setPrintSink(std::move(m_previousPrint));
}

QStringList ScopedLogCapture::logged() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->logged;
}

QStringList ScopedLogCapture::printed() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->printed;
}

void ScopedLogCapture::clear()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->logged.clear();
    m_state->printed.clear();
}

} // namespace pastrelo
