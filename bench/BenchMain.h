#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace pastrelo::bench {

inline bool smokeMode()
{
    return qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE");
}

// Benchmarks that draw text need a GUI application; no display is used.
inline int run(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pastrelo::bench
