#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
