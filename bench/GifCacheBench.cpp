#include "BenchMain.h"

#include "Features/GIF/GifPlayer.h"
#include "Services/GifLoader.h"
#include "support/GifFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMovie>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <vector>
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

double mainThreadCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What the main thread went through while a GIF played: the lateness of a 1 ms timer at each
// tick, and the CPU (as `cpu` counts it) as a share of one core.
struct Play {
    std::vector<double> late; // sorted
    double cpuPercent = 0;
    double lateAt(double q) const
    {
        return late.empty() ? 0.0 : late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))];
    }
    double lateMax() const { return late.empty() ? 0.0 : late.back(); }
};

// Lets it play for `warmUp`, then measures `playFor` of play.
Play measurePlay(std::chrono::milliseconds warmUp, std::chrono::milliseconds playFor, double (*cpu)())
{
    Play play;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        play.late.push_back(std::max(0.0, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 1.0));
        tick.restart();
    });
    {
        QEventLoop loop;
        QTimer::singleShot(warmUp, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpuBefore = cpu();
    tick.start();
    probe.start(1);
    QEventLoop loop;
    QTimer::singleShot(playFor, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    play.cpuPercent = 100.0 * (cpu() - cpuBefore) / static_cast<double>(playFor.count());
    std::sort(play.late.begin(), play.late.end());
    return play;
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

        const Play play = measurePlay(warmUp, playFor, cpuMilliseconds);
        state.counters["late_ms_median"] = play.lateAt(0.5);
        state.counters["late_ms_p99"] = play.lateAt(0.99);
        state.counters["late_ms_max"] = play.lateMax();
        state.counters["cpu_pct_of_core"] = play.cpuPercent;
        state.counters["frames_decoded"] = static_cast<double>(player.decodedFrameCount());
        state.counters["plays_kept_frames"] = player.playsKeptFrames() ? 1 : 0;
    }
}

// A shown card playing 3 frames of 4096 x 2048 at 100 ms, under the total bound: the main
// thread's share of a core and its longest stall (a 1 ms timer's lateness) while it plays.
// Arg 0: a movie decoding every frame at every loop on the main thread, as the player did
// before, in the same run as the peer; arg 1: the player.
void BM_LargeCanvasGifPlayback(benchmark::State& state)
{
    const bool player = state.range(0) == 1;
    const QSize canvas = bench::smokeMode() ? QSize(1024, 512) : QSize(4096, 2048);
    const QByteArray gif = test::makeGif(canvas, {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)}, 10);
    const auto warmUp = std::chrono::milliseconds(bench::smokeMode() ? 300 : 3000);
    const auto playFor = std::chrono::milliseconds(bench::smokeMode() ? 300 : 4000);

    for (auto _ : state) {
        QQuickWindow window;
        window.resize(260, 140);
        GifPlayer gifPlayer;
        QBuffer buffer;
        std::unique_ptr<QMovie> movie;
        QImage shown;
        if (player) {
            gifPlayer.setParentItem(window.contentItem());
            gifPlayer.setMaxHeight(110);
            gifPlayer.setSize(QSizeF(220, 110));
            gifPlayer.setGifData(gif);
        } else {
            buffer.setData(gif);
            buffer.open(QIODevice::ReadOnly);
            movie = std::make_unique<QMovie>(&buffer, QByteArray());
            movie->setCacheMode(QMovie::CacheNone);
            QObject::connect(movie.get(), &QMovie::frameChanged, [&] {
                shown = movie->currentImage().scaled(QSize(220, 110), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            });
            movie->start();
        }
        window.show();

        const Play play = measurePlay(warmUp, playFor, mainThreadCpuMilliseconds);
        state.counters["main_cpu_pct_of_core"] = play.cpuPercent;
        state.counters["stall_ms_max"] = play.lateMax();
        state.counters["late_ms_median"] = play.lateAt(0.5);
        state.counters["frames_decoded"] = player ? static_cast<double>(gifPlayer.decodedFrameCount()) : 0.0;
        state.counters["frame_shown"] = player ? (gifPlayer.hasFrame() ? 1 : 0) : (shown.isNull() ? 0 : 1);
    }
}

BENCHMARK(BM_GifPlayback)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCanvasGifPlayback)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedDataFromMemory)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedDataFromDisk)->Apply(sizes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
