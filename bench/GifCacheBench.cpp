#include "BenchMain.h"

#include "Features/GIF/GifPlayer.h"
#include "Services/GifLoader.h"
#include "support/GifFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace pastrelo;

namespace {

const QString link = QStringLiteral("https://media.example.com/media/abc123/giphy.gif");

// A GIF-signed file of the given size in the loader's disk cache.
bool plant(const GifLoader& loader, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    bytes.replace(0, 6, "GIF89a");
    QFile file(loader.diskPath(link));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
}

void BM_CachedDataFromMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    GifLoaderOptions options;
    options.cacheDirectory = dir.path() + QStringLiteral("/GifCache");
    GifLoader loader(options);
    if (!plant(loader, state.range(0)) || !loader.cachedData(link)) { // the first read fills memory
        state.SkipWithError("could not prepare the cache");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.cachedData(link));
}

void BM_CachedDataFromDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    GifLoaderOptions options;
    options.cacheDirectory = dir.path() + QStringLiteral("/GifCache");
    options.memoryCostLimit = 0; // nothing stays in memory: every call reads the file
    GifLoader loader(options);
    if (!plant(loader, state.range(0))) {
        state.SkipWithError("could not prepare the cache");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.cachedData(link));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b)
{
    if (bench::smokeMode()) {
        b->Arg(16 * 1024);
        return;
    }
    b->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(8 * 1024 * 1024)->Repetitions(5)->ReportAggregatesOnly(true);
}

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A visible card playing a GIF of many large frames (together past the decoding bound): the
// main thread's lateness, as seen by a 1 ms timer, and the process's CPU over a few seconds of
// play once it has played for a while. Arg 0: no total bound (each frame decoded again at every loop, as before); arg 1: the
// player's bounds.
void BM_GifPlayback(benchmark::State& state)
{
    const bool bounded = state.range(0) == 1;
    const QSize canvas = bench::smokeMode() ? QSize(512, 256) : QSize(2048, 1024);
    const int frameCount = bench::smokeMode() ? 20 : 120;
    QList<QColor> colours;
    for (int n = 0; n < frameCount; ++n)
        colours.append(QList<QColor>{Qt::red, Qt::blue, Qt::green, Qt::yellow}.at(n % 4));
    const QByteArray gif = test::makeGif(canvas, colours, 2);
    const qint64 framePixels = qint64(canvas.width()) * canvas.height();
    // In smoke mode the bound is scaled down with the GIF, so both paths still run.
    const qint64 decodeBound = bench::smokeMode() ? framePixels * 8 : GifPlayer::maxDecodedPixels;
    // Measured after a first stretch of play, which the bound lets decode up to its total.
    const auto warmUp = std::chrono::milliseconds(bench::smokeMode() ? 300 : 6000);
    const auto playFor = std::chrono::milliseconds(bench::smokeMode() ? 300 : 4000);

    for (auto _ : state) {
        QQuickWindow window;
        window.resize(260, 140);
        GifPlayer player;
        player.setParentItem(window.contentItem()); // after construction, as QML does: the player follows its window
        player.setMaxHeight(120);
        player.setSize(QSizeF(220, 110));
        if (bounded)
            player.setDecodeLimits(decodeBound, GifPlayer::maxKeptPixels);
        else
            player.setDecodeLimits(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max());
        player.setGifData(gif);
        window.show();

        std::vector<double> late;
        QElapsedTimer tick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            late.push_back(std::max(0.0, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 1.0));
            tick.restart();
        });
        {
            QEventLoop loop;
            QTimer::singleShot(warmUp, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double cpuBefore = cpuMilliseconds();
        tick.start();
        probe.start(1);
        QEventLoop loop;
        QTimer::singleShot(playFor, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        const double cpu = cpuMilliseconds() - cpuBefore;
        std::sort(late.begin(), late.end());
        const auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))]; };
        state.counters["late_ms_median"] = at(0.5);
        state.counters["late_ms_p99"] = at(0.99);
        state.counters["late_ms_max"] = late.empty() ? 0.0 : late.back();
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / static_cast<double>(playFor.count());
        state.counters["frames_decoded"] = static_cast<double>(player.decodedFrameCount());
        state.counters["plays_kept_frames"] = player.playsKeptFrames() ? 1 : 0;
    }
}

BENCHMARK(BM_GifPlayback)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedDataFromMemory)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedDataFromDisk)->Apply(sizes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
