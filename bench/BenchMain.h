#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace pastrelo::bench {

inline bool smokeMode()
{
    return qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE");
}

// Private XDG folders for one benchmark run, and no session bus: a run never reaches the
// user's own keyring, history or settings. Removed when it goes out of scope.
class PrivateRoot {
public:
    PrivateRoot()
        : m_root((qEnvironmentVariableIsSet("PASTRELO_TEST_TMP") ? qEnvironmentVariable("PASTRELO_TEST_TMP")
                                                                  : QDir::tempPath())
                 + QStringLiteral("/pastrelo-bench-XXXXXX"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!m_root.isValid())
            return;
        const QByteArray rootPath = QFile::encodeName(m_root.path());
        qputenv("XDG_CONFIG_HOME", rootPath + "/config");
        qputenv("XDG_DATA_HOME", rootPath + "/data");
        qputenv("XDG_CACHE_HOME", rootPath + "/cache");
    }
    bool isValid() const { return m_root.isValid(); }
    QString path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

// The longest gap between the turns of the main thread's event loop while it runs.
class BlockProbe {
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
            if (m_onTick)
                m_onTick();
        });
    }
    void start(std::function<void()> onTick)
    {
        m_onTick = std::move(onTick);
        m_longest = 0;
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // The longest gap between two ticks, and the same less the timer's own interval.
    double longestGapMs() const { return m_longest; }
    double longestBlockMs() const { return std::max(0.0, m_longest - 1.0); }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
    std::chrono::steady_clock::time_point m_last;
    double m_longest = 0;
};

// The upper median; -1 for no values, which no figure is.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The process's anonymous resident memory (RssAnon) in MB: what the heap holds, files left out.
inline double anonymousMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// Runs the registered benchmarks with the command line's options.
inline int runRegistered(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Benchmarks that draw text need a GUI application; no display is used.
inline int run(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRegistered(argc, argv);
}

} // namespace pastrelo::bench
