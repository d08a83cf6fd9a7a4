// Figures of the capture pipeline: what the monitor costs while nothing is copied, how long
// a copied 200-character text takes from the clipboard change to its committed row with a large
// history stored, and how long the main thread is held by a copied 8K picture. Runs on a private database in a temporary folder; PASTRELO_BENCH_SMOKE=1 uses
// a small history and a short idle period.
#include "BenchMain.h"
#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Security/EncryptionService.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/QtPasteboard.h"
#include "Platform/Workspace.h"
#include "Repositories/ClipboardRepository.h"
#include "Repositories/SettingsRepository.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sys/resource.h>

using namespace pastrelo;

namespace {

bool smoke() { return qEnvironmentVariableIntValue("PASTRELO_BENCH_SMOKE") == 1; }
qsizetype historySize() { return smoke() ? 1'000 : 100'000; }
std::chrono::milliseconds idlePeriod() { return smoke() ? std::chrono::seconds(2) : std::chrono::seconds(60); }

std::unique_ptr<DatabaseManager>& manager()
{
    static std::unique_ptr<DatabaseManager> instance;
    return instance;
}

ClipboardRepository repository() { return ClipboardRepository(manager()->db()); }

class FixedWorkspace : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override
    {
        RunningApplication app;
        app.localizedName = QStringLiteral("Editor");
        app.bundleIdentifier = QStringLiteral("org.example.editor");
        return app;
    }
};

// About 200 characters of ordinary prose, different for each n.
QString sampleText(qsizetype n)
{
    static const QStringList words{
        QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("the"), QStringLiteral("quarterly"),
        QStringLiteral("report"), QStringLiteral("draft"), QStringLiteral("please"), QStringLiteral("review"),
        QStringLiteral("before"), QStringLiteral("Friday"), QStringLiteral("and"), QStringLiteral("send")};
    std::mt19937 rng(static_cast<unsigned>(n));
    QString text = QStringLiteral("#%1 ").arg(n);
    while (text.size() < 200)
        text += words[static_cast<qsizetype>(rng() % static_cast<unsigned>(words.size()))] + QLatin1Char(' ');
    return text.left(200);
}

void createHistory(qsizetype count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 spanMs = 6LL * 24 * 3600 * 1000;
    QList<ClipboardItem> items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString text = sampleText(i);
        const QDateTime created = now.addMSecs(-spanMs + spanMs * i / count);
        items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, created, created, text, std::nullopt,
                                   std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false,
                                   false, false, EncryptionService::shared().keyedContentHash(text)));
    }
    repository().insertAll(items);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runEventLoop(std::chrono::milliseconds period)
{
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's CPU over a quiet period, with the monitor started on the system clipboard
// (arg 1) and without it (arg 0, the event loop's own cost).
void BM_IdleProcess(benchmark::State& state)
{
    const bool polling = state.range(0) == 1;
    ClipboardStore store{repository()};
    ClipboardMonitor monitor(store);
    if (polling)
        monitor.start();
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(idlePeriod());
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        state.counters["cpu_ms"] = cpu * 1000.0;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
    }
    monitor.stop();
}

// One poll with nothing new on the clipboard: a settings load and a change-count read.
void BM_IdleTick(benchmark::State& state)
{
    ClipboardStore store{repository()};
    ClipboardMonitor monitor(store);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        monitor.checkPasteboard();
    const double perTickSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9 / static_cast<double>(state.iterations());
    // Two polls a second.
    state.counters["pct_of_core"] = perTickSeconds * 2.0 * 100.0;
}

// From another application's copy to the committed row: the poll that sees the change, the
// read, classification, detection, keyed hash, encryption, the insert and the sweeps.
// Arg 0: no limit; arg 1: the history is at its limit, so each copy also trims the oldest.
void BM_CopyToRow(benchmark::State& state)
{
    AppSettings settings;
    settings.historyLimit = state.range(0) == 1 ? historySize() : 0;
    SettingsRepository::shared().save(settings);

    ClipboardStore store{repository()};
    MemoryPasteboard board;
    FixedWorkspace workspace;
    ClipboardMonitor monitor(store, board, workspace, ClipboardReader());
    const qsizetype stored = store.count();
    std::vector<double> microseconds;
    qsizetype n = 10'000'000 + state.range(0) * 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray text = sampleText(n++).toUtf8();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        board.simulateCopy({{QStringLiteral("text/plain"), text}});
        monitor.checkPasteboard();
        microseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    if (store.items().isEmpty() || store.items().first().text != sampleText(n - 1))
        state.SkipWithError("the copy was not stored");
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double q) {
        return microseconds[static_cast<size_t>(q * static_cast<double>(microseconds.size() - 1))];
    };
    state.counters["stored_before"] = static_cast<double>(stored);
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["max_us"] = microseconds.back();
    SettingsRepository::shared().save(AppSettings());
}

// An 8K by 8K PNG, mostly flat as a screenshot is, written quickly.
QByteArray largePng(int seed)
{
    const int side = smoke() ? 2048 : 8192;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 236));
    QPainter painter(&image);
    for (int y = 0; y < side; y += 64)
        painter.fillRect(QRect(side / 16, y, side / 2 + (y * 7) % (side / 3), 24), QColor(40, 40, 48));
    painter.fillRect(QRect(seed * 16, 0, 16, 16), Qt::red); // a picture of its own
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    writer.write(image);
    return png;
}

// A copied 8K by 8K PNG and a text copied right after it, from the first poll to both stored.
// The main thread's longest block is the lateness of a 1 ms timer meanwhile. Arg 0: the
// monitor (the picture finished on a worker); arg 1: the same reading done inline on the main
// thread, as a poll did it before.
void BM_PictureCopy(benchmark::State& state)
{
    const bool onMainThread = state.range(0) == 1;
    AppSettings settings;
    settings.historyLimit = 0; // nothing trimmed: both copies stay to be checked
    SettingsRepository::shared().save(settings);
    ClipboardStore store{repository()};
    MemoryPasteboard board;
    FixedWorkspace workspace;
    ClipboardMonitor monitor(store, board, workspace, ClipboardReader());
    std::vector<double> blocks;
    std::vector<double> totals;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray copy = largePng(static_cast<int>(state.range(0)) * 100 + n);
        state.ResumeTiming();
        double longest = 0;
        QElapsedTimer tick;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(tick.nsecsElapsed()) / 1e6);
            tick.restart();
        });
        QElapsedTimer total;
        total.start();
        tick.start();
        probe.start();
        const qsizetype before = store.count();
        const QString text = QStringLiteral("after picture %1 of run %2").arg(n++).arg(state.range(0));
        if (onMainThread) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                board.simulateCopy({{QStringLiteral("image/png"), copy}});
                const std::optional<ClipboardItem> item = ClipboardReader().read(board, std::nullopt, AppSettings());
                if (item)
                    store.add(*item);
                board.simulateCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
                monitor.checkPasteboard();
                loop.quit();
            });
            loop.exec();
        } else {
            board.simulateCopy({{QStringLiteral("image/png"), copy}});
            monitor.checkPasteboard();
            board.simulateCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
            monitor.checkPasteboard();
            QEventLoop loop;
            QTimer done;
            QObject::connect(&done, &QTimer::timeout, &loop, [&] {
                if (monitor.capturesInProgress() == 0)
                    loop.quit();
            });
            done.start(5);
            loop.exec();
        }
        probe.stop();
        longest = std::max(longest, static_cast<double>(tick.nsecsElapsed()) / 1e6);
        blocks.push_back(longest);
        totals.push_back(static_cast<double>(total.nsecsElapsed()) / 1e6);
        if (store.count() != before + 2 || store.items().first().text != text
            || store.items().at(1).type != ClipboardType::image) {
            state.SkipWithError("the copies were not stored in order");
            break;
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["longest_block_ms_median"] = median(blocks);
    state.counters["until_stored_ms_median"] = median(totals);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    SettingsRepository::shared().save(AppSettings());
}

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    QGuiApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    manager() = std::make_unique<DatabaseManager>([&] { return root.path() + QStringLiteral("/data"); });
    manager()->open();
    DatabaseMigration::migrate(manager()->db());
    QElapsedTimer timer;
    timer.start();
    createHistory(historySize());
    std::printf("fixture: %lld items written in %.2f s\n", static_cast<long long>(historySize()),
                static_cast<double>(timer.elapsed()) / 1000.0);

    const int copies = smoke() ? 50 : 2000;
    benchmark::RegisterBenchmark("IdleProcess", BM_IdleProcess)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IdleTick", BM_IdleTick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PictureCopy", BM_PictureCopy)->Arg(0)->Arg(1)->Iterations(smoke() ? 1 : 5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CopyToRow", BM_CopyToRow)->Arg(0)->Arg(1)->Iterations(copies)
        ->Unit(benchmark::kMicrosecond);

    const int status = bench::runRegistered(argc, argv);
    manager().reset();
    return status;
}
