// The end of a background load of a long history, as at start-up, with the history tab's view
// model alive (the panel keeps it): 100,000 and 300,000 items of texts as people copy them
// (5,000 in smoke mode), with no query and with one typed while the history loads. Then the
// first copy after the load, made while the search forms are still being made, and once more
// after they are; and the memory after Clear all against before the load, as the process holds
// it (no trim of the benchmark's own).
//
// Figures, medians over the runs:
//   load_end_block_ms   the longest the main thread went without turning its event loop (a 1 ms
//                       timer measuring its own lateness) from the load's start to its end;
//   warm_up_block_ms    the same from the end of the load until every search form is made and
//                       the query's list is complete;
//   warm_up_ms          that wait;
//   first_copy_ms       the call of the first copy after the load, made during the warm-up;
//   first_copy_mb       what the process's anonymous memory grew by across that copy;
//   later_copy_ms       a copy once the warm-up is over.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Repositories/ClipboardRepository.h"

#include <QDeadlineTimer>
#include <QDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace pastrelo;

namespace {

using Clock = std::chrono::steady_clock;

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
}

bool spinUntil(const std::function<bool()>& condition, int ms = 120'000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
    return condition();
}

ClipboardItem note(qsizetype n, const QDateTime& at)
{
    const QString text = bench::mixedText(n);
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), std::nullopt, n % 2000 == 0, false, false, ContentHasher::hash(text));
}

ClipboardItem copyOf(qsizetype serial)
{
    const QString text = QStringLiteral("“copy” %1 — 東京 🎉 مرحبا").arg(serial);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), std::nullopt, false, false, false, ContentHasher::hash(text));
}

// One history in a folder of its own.
struct History {
    QString folder;
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardHistoryViewModel> viewModel;

    History(const QString& root, qsizetype size)
        : folder(root + QStringLiteral("/db-%1-%2").arg(size).arg(QDateTime::currentMSecsSinceEpoch()))
    {
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
        database = bench::seededHistory(folder, size, [&start](qsizetype n) { return note(n, start.addSecs(n)); });
    }
    ~History()
    {
        viewModel.reset();
        store.reset();
        database.reset();
        QDir(folder).removeRecursively();
    }
    void open()
    {
        store = std::make_unique<ClipboardStore>(ClipboardRepository(database->db()));
        viewModel = std::make_unique<ClipboardHistoryViewModel>(store.get());
        viewModel->searchWarmUp().waitForFinished();
        spinUntil([this] { return viewModel->displayedList()->searchIndex().isComplete(); });
    }
    const ClipboardHistoryListModel& list() const { return *viewModel->displayedList(); }
};

struct Run {
    double loadEndBlock, warmUpBlock, warmUp, firstCopy, firstCopyMb, laterCopy;
};

Run loadOnce(History& h, const QString& query, qsizetype& serial)
{
    h.viewModel->setSearchQuery(query);
    spin(50);
    bench::BlockProbe probe;
    probe.start({});
    Run run{};
    // From the moment the newest rows replace the list (a reload's reset here, which a start-up
    // does not have): what follows is the load's end.
    const QMetaObject::Connection newest = QObject::connect(
        h.store->model(), &QAbstractItemModel::modelReset, h.store.get(), [&probe] { probe.start({}); }, Qt::QueuedConnection);
    h.store->loadFromDatabaseInBackground();
    if (!spinUntil([&] { return !h.store->isLoading(); }))
        qFatal("the load did not end");
    spin(5); // the probe's next ticks see the end's block
    run.loadEndBlock = probe.longestBlockMs();
    QObject::disconnect(newest);

    probe.start({});
    const Clock::time_point end = Clock::now();
    const double before = bench::anonymousMegabytes();
    const Clock::time_point copyStart = Clock::now();
    h.store->add(copyOf(++serial));
    run.firstCopy = bench::msSince(copyStart);
    run.firstCopyMb = bench::anonymousMegabytes() - before;
    const qsizetype expected = query.isEmpty() ? h.store->count() : -1;
    if (!spinUntil([&] {
            return h.list().searchIndex().isComplete() && (expected < 0 || h.list().rowCount() == expected);
        }))
        qFatal("the warm-up did not end");
    run.warmUp = bench::msSince(end);
    spin(30);
    run.warmUpBlock = probe.longestBlockMs();
    probe.stop();

    const Clock::time_point later = Clock::now();
    h.store->add(copyOf(++serial));
    run.laterCopy = bench::msSince(later);
    spin(20);
    return run;
}

void BM_LoadEnd(benchmark::State& state, History* history, QString query)
{
    std::vector<Run> runs;
    static qsizetype serial = 0;
    for (auto _ : state)
        runs.push_back(loadOnce(*history, query, serial));
    const auto figure = [&](double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back(run.*field);
        return bench::median(values);
    };
    state.counters["load_end_block_ms"] = figure(&Run::loadEndBlock);
    state.counters["warm_up_block_ms"] = figure(&Run::warmUpBlock);
    state.counters["warm_up_ms"] = figure(&Run::warmUp);
    state.counters["first_copy_ms"] = figure(&Run::firstCopy);
    state.counters["first_copy_mb"] = figure(&Run::firstCopyMb);
    state.counters["later_copy_ms"] = figure(&Run::laterCopy);
    state.counters["items"] = static_cast<double>(history->store->count());
    history->viewModel->setSearchQuery({});
}

// Before the load, and after Clear all once the removal is written, as the process holds it.
void measureMemory(const QString& root, qsizetype size)
{
    History h(root, size);
    ::malloc_trim(0);
    const double before = bench::anonymousMegabytes();
    h.open();
    h.viewModel->setSearchQuery(QStringLiteral("report"));
    h.viewModel->setSearchQuery({});
    const double loaded = bench::anonymousMegabytes();
    h.viewModel->clearAll();
    h.store->waitForRemoval();
    spin(300);
    const double cleared = bench::anonymousMegabytes();
    std::printf("memory, %lld items: loaded %+.1f MB, after Clear all %+.1f MB of anonymous memory against before "
                "the load (%d items kept)\n",
                static_cast<long long>(size), loaded - before, cleared - before, h.store->count());
}

} // namespace

int main(int argc, char** argv)
{
    qunsetenv("DISPLAY");
    const bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<qsizetype> sizes =
        bench::smokeMode() ? std::vector<qsizetype>{5'000} : std::vector<qsizetype>{100'000, 300'000};
    // First, on a history of its own: what the loads below leave to the allocator is not the history's.
    measureMemory(root.path(), sizes.front());
    std::vector<std::unique_ptr<History>> histories;
    for (const qsizetype size : sizes) {
        histories.push_back(std::make_unique<History>(root.path(), size));
        histories.back()->open();
        History* history = histories.back().get();
        const int runs = bench::smokeMode() ? 1 : 3;
        for (const auto& [name, query] : {std::pair("no_query", QString()), std::pair("query", QStringLiteral("report"))}) {
            benchmark::RegisterBenchmark((std::string("LoadEnd/") + std::to_string(size) + "/" + name).c_str(),
                                         [history, query = query](benchmark::State& state) {
                                             BM_LoadEnd(state, history, query);
                                         })
                ->Iterations(runs)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    histories.clear();
    benchmark::Shutdown();
    return 0;
}
