// The history tab at full size: one keystroke in the search field until the displayed list is
// ready, the first query after the history loads, and a new copy arriving while a query is
// active. Runs on a private database of 100,000 items in a temporary folder (2,000 with
// PASTRELO_BENCH_SMOKE=1), once of Latin texts and once of texts as people copy them (several
// scripts, typographic punctuation, emoji), with the memory before the load and after Clear all.
// Each benchmark reports its median and 90th percentile.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Repositories/ClipboardRepository.h"

#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace pastrelo;

namespace {

using Clock = std::chrono::steady_clock;

qsizetype historySize() { return bench::smokeMode() ? 2'000 : 100'000; }

struct Fixture {
    bool mixed = false; // texts as people copy them rather than Latin ones
    double memoryBefore = 0;
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardHistoryViewModel> viewModel;
    qint64 serial = 0;
};

// The history the running benchmark works on.
Fixture* g_current = nullptr;

Fixture& fixture()
{
    return *g_current;
}

// Notes of about 200 characters; some are file copies, a few are pinned.
ClipboardItem note(qint64 n, const QDateTime& at)
{
    const QString text = fixture().mixed ? bench::mixedText(n) : bench::sampleText(n);
    const bool file = n % 10 == 0;
    return ClipboardItem(QUuid::createUuid(), file ? ClipboardType::file : ClipboardType::text, at, at, text,
                         std::nullopt,
                         file ? std::optional<QString>(QStringLiteral("/home/me/Documents/%1.pdf").arg(n)) : std::nullopt,
                         n % 3 == 0 ? QStringLiteral("Browser") : QStringLiteral("Editor"), std::nullopt, n % 500 == 0,
                         false, false, ContentHasher::hash(text));
}

ClipboardItem newCopy()
{
    return note(historySize() + ++fixture().serial, QDateTime::currentDateTimeUtc());
}

void report(benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double q) {
        return microseconds[static_cast<std::size_t>(q * static_cast<double>(microseconds.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Typing a phrase letter by letter, then erasing it: each step is one keystroke, and the list
// is ready when the query setter returns.
const QStringList& keystrokes()
{
    static const QStringList steps = [] {
        QStringList result;
        const QString phrase = QStringLiteral("quarterly report");
        for (qsizetype i = 1; i <= phrase.size(); ++i)
            result.append(phrase.left(i));
        for (qsizetype i = phrase.size() - 1; i >= 0; --i)
            result.append(phrase.left(i));
        return result;
    }();
    return steps;
}

void BM_KeystrokeToListReady(benchmark::State& state)
{
    ClipboardHistoryViewModel& vm = *fixture().viewModel;
    std::vector<double> samples;
    qsizetype step = 0;
    for (auto _ : state) {
        const QString& query = keystrokes()[step++ % keystrokes().size()];
        const Clock::time_point start = Clock::now();
        vm.setSearchQuery(query);
        benchmark::DoNotOptimize(vm.displayedItems()->rowCount());
        samples.push_back(since(start));
    }
    vm.setSearchQuery({});
    report(state, samples);
}

// The first keystroke after a capture: the search has one new item to take in.
void BM_KeystrokeAfterCapture(benchmark::State& state)
{
    ClipboardHistoryViewModel& vm = *fixture().viewModel;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        vm.setSearchQuery({});
        fixture().store->add(newCopy());
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        vm.setSearchQuery(QStringLiteral("r"));
        samples.push_back(since(start));
    }
    vm.setSearchQuery({});
    report(state, samples);
}

// A new copy while a query is active: from the store taking it in to the displayed list
// having its row (the database write that follows is the store's).
void BM_CaptureDuringQuery(benchmark::State& state, const QString& query)
{
    ClipboardHistoryViewModel& vm = *fixture().viewModel;
    ClipboardStore& store = *fixture().store;
    vm.setSearchQuery(query);
    Clock::time_point start;
    std::vector<double> listReady;
    std::vector<double> whole;
    // Connected after the displayed list, so this runs once the list has taken the row in.
    const auto connection = QObject::connect(store.model(), &QAbstractItemModel::rowsInserted,
                                             [&] { listReady.push_back(since(start)); });
    for (auto _ : state) {
        const ClipboardItem item = newCopy();
        start = Clock::now();
        store.add(item);
        whole.push_back(since(start));
    }
    QObject::disconnect(connection);
    vm.setSearchQuery({});
    report(state, listReady);
    std::sort(whole.begin(), whole.end());
    state.counters["add_with_db_median_us"] = whole[whole.size() / 2];
}

// The first query after the history reloads: once the search forms are made on the workers
// (warmed), and at once, while they are being made (the main thread's time; the list shows what
// is made and is searched again when the rest is in, until_complete).
void BM_FirstQueryAfterLoad(benchmark::State& state, bool warmed)
{
    ClipboardHistoryViewModel& vm = *fixture().viewModel;
    std::vector<double> samples;
    std::vector<double> warmUp;
    std::vector<double> complete;
    for (auto _ : state) {
        state.PauseTiming();
        vm.setSearchQuery({});
        fixture().store->reloadFromDatabase();
        const Clock::time_point loaded = Clock::now();
        if (warmed) {
            vm.searchWarmUp().waitForFinished();
            warmUp.push_back(since(loaded));
            QCoreApplication::processEvents(); // the made forms reach their rows, as in the running program
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        vm.setSearchQuery(QStringLiteral("q"));
        samples.push_back(since(start));
        if (!warmed) {
            state.PauseTiming();
            while (!vm.displayedList()->searchIndex().isComplete() || vm.displayedList()->rowCount() == 0) {
                vm.searchWarmUp().waitForFinished();
                QCoreApplication::processEvents();
            }
            complete.push_back(since(start));
            state.ResumeTiming();
        }
    }
    vm.setSearchQuery({});
    report(state, samples);
    using Figure = std::pair<const char*, std::vector<double>*>;
    for (const auto& [name, values] : {Figure("warm_up_median_us", &warmUp), Figure("until_complete_median_us", &complete)}) {
        if (!values->empty()) {
            std::sort(values->begin(), values->end());
            state.counters[name] = (*values)[values->size() / 2];
        }
    }
}

// One history in a database of its own, loaded and searched once.
void loadHistory(Fixture& f, const QString& folder, const char* name)
{
    g_current = &f;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-5);
    f.database = bench::seededHistory(folder, historySize(), [&start](qsizetype n) { return note(n, start.addSecs(n)); });
    malloc_trim(0);
    f.memoryBefore = bench::anonymousMegabytes();
    f.store = std::make_unique<ClipboardStore>(ClipboardRepository(f.database->db()));
    f.viewModel = std::make_unique<ClipboardHistoryViewModel>(f.store.get());
    f.viewModel->searchWarmUp().waitForFinished();
    f.viewModel->setSearchQuery(QStringLiteral("the"));
    f.viewModel->setSearchQuery({});
    malloc_trim(0);
    std::printf("%s history: %lld items, %+.1f MB of anonymous memory once loaded and searched\n", name,
                static_cast<long long>(f.store->count()), bench::anonymousMegabytes() - f.memoryBefore);
}

void registerFor(Fixture& f, const char* name)
{
    const int repetitions = bench::smokeMode() ? 2 : 20;
    const std::string prefix = std::string(name) + "/";
    Fixture* target = &f;
    const auto on = [target](void (*run)(benchmark::State&)) {
        return [target, run](benchmark::State& state) {
            g_current = target;
            run(state);
        };
    };
    benchmark::RegisterBenchmark((prefix + "KeystrokeToListReady").c_str(), on(BM_KeystrokeToListReady))
        ->Iterations(static_cast<int>(keystrokes().size()) * (bench::smokeMode() ? 1 : 4))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "KeystrokeAfterCapture").c_str(), on(BM_KeystrokeAfterCapture))
        ->Iterations(repetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "CaptureDuringQuery/matching").c_str(),
                                 on([](benchmark::State& state) { BM_CaptureDuringQuery(state, QStringLiteral("report")); }))
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "CaptureDuringQuery/not_matching").c_str(),
                                 on([](benchmark::State& state) {
                                     BM_CaptureDuringQuery(state, QStringLiteral("no such words here"));
                                 }))
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "CaptureDuringQuery/no_query").c_str(),
                                 on([](benchmark::State& state) { BM_CaptureDuringQuery(state, QString()); }))
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "FirstQueryAfterLoad/warmed").c_str(),
                                 on([](benchmark::State& state) { BM_FirstQueryAfterLoad(state, true); }))
        ->Iterations(std::max(1, repetitions / 4))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "FirstQueryAfterLoad/during_warm_up").c_str(),
                                 on([](benchmark::State& state) { BM_FirstQueryAfterLoad(state, false); }))
        ->Iterations(std::max(1, repetitions / 4))
        ->Unit(benchmark::kMillisecond);
}

// Clear all, and the memory against what it was before the history loaded; then the history goes.
void clearAndMeasure(Fixture& f, const char* name)
{
    g_current = &f;
    f.viewModel->clearAll();
    f.store->waitForRemoval();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double cleared = bench::anonymousMegabytes() - f.memoryBefore;
    const qsizetype indexBytes = f.viewModel->displayedList()->searchIndex().formBytes();
    f.viewModel.reset();
    f.store.reset();
    malloc_trim(0);
    std::printf("memory, %s history: after Clear all (%d pinned items kept) %+.1f MB of anonymous memory against "
                "before the load, search forms %lld bytes; with the store and view model gone %+.1f MB\n",
                name, static_cast<int>(historySize() / 500), cleared, static_cast<long long>(indexBytes),
                bench::anonymousMegabytes() - f.memoryBefore);
    f.database.reset();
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
    // The memory figure first, on histories of their own: the benchmarks' reloads and copies leave
    // the allocator holding pages that are not the history's.
    for (const bool texts : {false, true}) {
        Fixture once;
        once.mixed = texts;
        const char* name = texts ? "mixed" : "latin";
        loadHistory(once, root.path() + QStringLiteral("/memory-") + QString::fromUtf8(name), name);
        clearAndMeasure(once, name);
    }
    Fixture latin;
    Fixture mixed;
    mixed.mixed = true;
    loadHistory(latin, root.path() + QStringLiteral("/latin"), "latin");
    loadHistory(mixed, root.path() + QStringLiteral("/mixed"), "mixed");
    registerFor(latin, "latin");
    registerFor(mixed, "mixed");
    benchmark::RunSpecifiedBenchmarks();
    for (Fixture* f : {&mixed, &latin}) {
        f->viewModel.reset();
        f->store.reset();
        f->database.reset();
    }
    benchmark::Shutdown();
    return 0;
}
