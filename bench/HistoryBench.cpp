// The history tab at full size: one keystroke in the search field until the displayed list is
// ready, the first query after the history loads, and a new copy arriving while a query is
// active. Runs on a private database of 100,000 items in a temporary folder (2,000 with
// PASTRELO_BENCH_SMOKE=1). Each benchmark reports its median and 90th percentile.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Repositories/ClipboardRepository.h"
#include "Services/SearchService.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace pastrelo;

namespace {

using Clock = std::chrono::steady_clock;

qsizetype historySize() { return bench::smokeMode() ? 2'000 : 100'000; }

struct Fixture {
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardHistoryViewModel> viewModel;
    qint64 serial = 0;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Notes of about 200 characters; some are file copies, a few are pinned.
ClipboardItem note(qint64 n, const QDateTime& at)
{
    const QString text = bench::sampleText(n);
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
        if (qEnvironmentVariableIsSet("PROBE")) std::printf("%.0f\n", samples.back());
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

// The first query after the history loads, with the search forms worked out in the
// background first (as the view model does) and without.
void BM_FirstQueryAfterLoad(benchmark::State& state, bool warmed)
{
    ClipboardHistoryViewModel& vm = *fixture().viewModel;
    std::vector<double> samples;
    std::vector<double> warmUp;
    for (auto _ : state) {
        state.PauseTiming();
        vm.setSearchQuery({});
        SearchService::clearCache();
        if (warmed) {
            const Clock::time_point started = Clock::now();
            SearchService::prepareInBackground(fixture().store->items()).waitForFinished();
            warmUp.push_back(since(started));
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        vm.setSearchQuery(QStringLiteral("q"));
        samples.push_back(since(start));
    }
    vm.setSearchQuery({});
    report(state, samples);
    if (!warmUp.empty()) {
        std::sort(warmUp.begin(), warmUp.end());
        state.counters["warm_up_median_us"] = warmUp[warmUp.size() / 2];
    }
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

    Fixture& f = fixture();
    f.database = std::make_unique<DatabaseManager>([&] { return root.path() + QStringLiteral("/data"); });
    f.database->open();
    DatabaseMigration::migrate(f.database->db());
    {
        QList<ClipboardItem> items;
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-5);
        for (qsizetype n = 0; n < historySize(); ++n)
            items.append(note(n, start.addSecs(n)));
        ClipboardRepository(f.database->db()).insertAll(items);
    }
    f.store = std::make_unique<ClipboardStore>(ClipboardRepository(f.database->db()));
    f.viewModel = std::make_unique<ClipboardHistoryViewModel>(f.store.get());
    f.viewModel->searchWarmUp().waitForFinished();
    std::printf("history: %lld items\n", static_cast<long long>(f.store->count()));

    const int repetitions = bench::smokeMode() ? 2 : 20;
    benchmark::RegisterBenchmark("KeystrokeToListReady", BM_KeystrokeToListReady)
        ->Iterations(static_cast<int>(keystrokes().size()) * (bench::smokeMode() ? 1 : 4))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KeystrokeAfterCapture", BM_KeystrokeAfterCapture)
        ->Iterations(repetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CaptureDuringQuery/matching", BM_CaptureDuringQuery, QStringLiteral("report"))
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CaptureDuringQuery/not_matching", BM_CaptureDuringQuery,
                                 QStringLiteral("no such words here"))
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CaptureDuringQuery/no_query", BM_CaptureDuringQuery, QString())
        ->Iterations(repetitions * 10)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FirstQueryAfterLoad/warmed", BM_FirstQueryAfterLoad, true)
        ->Iterations(repetitions / 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstQueryAfterLoad/cold", BM_FirstQueryAfterLoad, false)
        ->Iterations(repetitions / 2)
        ->Unit(benchmark::kMillisecond);

    const int status = bench::runRegistered(argc, argv);
    f.viewModel.reset();
    f.store.reset();
    f.database.reset();
    return status;
}
