/*
 * Times the sensitive-data scan, the password check and the RTF-to-text conversion on inputs built
 * in memory. Each benchmark prepares its input before the timed loop, so that only the call under
 * test is measured, and hands the result to DoNotOptimize so that the compiler cannot drop the
 * call. The benchmarks share no state.
 */
#include "Core/Clipboard/RtfConverter.h"
#include "Core/Security/SensitiveDataDetector.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

using namespace pastrelo;

namespace {

bool smoke()
{
    // Presence alone counts: an empty value or 0 also selects the small inputs.
    return qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE");
}

QString repeated(const QString& unit, qsizetype size)
{
    QString text;
    text.reserve(size + unit.size());
    // Appends whole units, so the result may run past size: the 54-character note asked for 200
    // gives 4 copies, 216 characters. An empty unit would never end the loop.
    while (text.size() < size)
        text.append(unit);
    return text;
}

// A copied sentence with nothing secret: every pattern runs over all of it.
void BM_DetectorShortNote(benchmark::State& state)
{
    const QString text = repeated(QStringLiteral("Lunch moved to 12:30, bring the slides for Q3 review. "), 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveDataDetector::containsSensitiveData(text));
}
BENCHMARK(BM_DetectorShortNote)->Unit(benchmark::kMicrosecond);

// A large copy with nothing secret: the scan stops at the window.
void BM_DetectorLargeText(benchmark::State& state)
{
    const QString text = repeated(QStringLiteral("lorem ipsum dolor sit amet 42, "), smoke() ? 20000 : 10 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveDataDetector::containsSensitiveData(text));
}
BENCHMARK(BM_DetectorLargeText)->Unit(benchmark::kMicrosecond);

// Near-misses that make patterns start over and over (a window full of "eyJ" and "sk-").
void BM_DetectorNearMisses(benchmark::State& state)
{
    const QString text = repeated(QStringLiteral("eyJeyJsk-sk-AKIA"), SensitiveDataDetector::searchWindow);
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveDataDetector::containsSensitiveData(text));
}
BENCHMARK(BM_DetectorNearMisses)->Unit(benchmark::kMillisecond);

void BM_LikelyPassword(benchmark::State& state)
{
    const QString text = QStringLiteral("correctHorse7battery");
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveDataDetector::isLikelyPassword(text));
}
BENCHMARK(BM_LikelyPassword)->Unit(benchmark::kMicrosecond);

void BM_RtfToPlainText(benchmark::State& state)
{
    const QByteArray unit = "Word caf\\'e9 \\u8212? {\\b bold {\\i it}}\\par\n";
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    const qsizetype size = smoke() ? 64 * 1024 : 10 * 1024 * 1024;
    while (rtf.size() < size)
        rtf.append(unit);
    // Closes the group the header opened; the units balance their own braces, so this holds at
    // either size.
    rtf.append('}');
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfConverter::plainText(rtf));
    // Throughput counts the RTF bytes read, not the text produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rtf.size());
}
BENCHMARK(BM_RtfToPlainText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
