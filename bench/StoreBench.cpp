// Figures of the clipboard history at full size: loading it (read, decrypt, build the store),
// adding a new copy and adding a repeated one. Runs on a private database in a temporary
// folder; PASTRELO_BENCH_SMOKE=1 uses a small history.
#include "BenchMain.h"
#include "SampleHistory.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Repositories/ClipboardRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>
#include <random>
#include <unistd.h>

using namespace pastrelo;
using bench::sampleText;

namespace {

// Unset or non-numeric text converts to 0, so just the number 1 selects the small history.
bool smoke() { return qEnvironmentVariableIntValue("PASTRELO_BENCH_SMOKE") == 1; }
qsizetype historySize() { return smoke() ? 2'000 : 100'000; }
// 168 hours are seven days, while createHistory() spreads its items over six, so the retention
// sweep runs on each add but finds none of the generated items expired.
constexpr int kRetentionHours = 168; // the default "After 7 days"

struct Fixture {
    std::unique_ptr<DatabaseManager> manager;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// Built on the first call, which comes from main(). That call also fixes now, the moment the
// generated dates are counted back from.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Made anew for each use, because main() replaces the manager once and a repository kept from
// before would hold the old connection.
ClipboardRepository repository() { return ClipboardRepository(fixture().manager->db()); }

ClipboardItem sampleItem(qsizetype n, const QDateTime& created)
{
    const QString text = sampleText(n);
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, created, created, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false, false,
                         ContentHasher::hash(text));
}

// The stored history: items spread over the last six days, oldest first, in one transaction.
void createHistory(qsizetype count)
{
    Fixture& f = fixture();
    QList<ClipboardItem> items;
    items.reserve(count);
    const qint64 spanMs = 6LL * 24 * 3600 * 1000;
    for (qsizetype i = 0; i < count; ++i)
        items.append(sampleItem(i, f.now.addMSecs(-spanMs + spanMs * i / count)));
    QElapsedTimer timer;
    timer.start();
    repository().insertAll(items);
    std::printf("fixture: %lld items written in %.2f s\n", static_cast<long long>(count), timer.elapsed() / 1000.0);
}

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size.
// Returns -1 when the file cannot be read.
long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Sorts the caller's values in place and needs at least one. Positions are rounded down: with
// 2,000 values the median is at index 999 (0.5 × 1999) and p90 at index 1799.
void reportMedians(benchmark::State& state, std::vector<double>& microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double q) { return microseconds[static_cast<size_t>(q * static_cast<double>(microseconds.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["max_us"] = microseconds.back();
}

// The share of one row's decryption in a load.
void BM_DecryptOne(benchmark::State& state)
{
    // Encrypted once outside the loop, so the loop times decryption alone. DoNotOptimize keeps the
    // compiler from dropping the unused result.
    const QString stored = EncryptionService::shared().encrypt(sampleText(1)).value_or(QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(EncryptionService::shared().decrypt(stored));
}

void BM_FetchAll(benchmark::State& state)
{
    for (auto _ : state) {
        QList<ClipboardItem> items = repository().fetchAll();
        benchmark::DoNotOptimize(items);
        state.counters["items"] = static_cast<double>(items.size());
    }
}

void BM_LoadStore(benchmark::State& state)
{
    for (auto _ : state) {
        // The store is built and destroyed within the loop body, so the time includes freeing it
        // as well as loading it.
        ClipboardStore store{repository()};
        benchmark::DoNotOptimize(store.count());
        state.counters["items"] = store.count();
    }
}

// One copy as the monitor stores it: hash look-up and insert (or merge), then the sweeps.
void storeCopy(ClipboardStore& store, const ClipboardItem& item, int limit)
{
    // The order matters for the limit: the sweep has to see the new item to know that the store
    // has grown past it. A limit of 0 means no limit and skips that sweep.
    store.add(item);
    if (limit > 0)
        store.enforceLimit(limit);
    store.enforceRetention(kRetentionHours);
}

// Loads the store once, untimed, and then adds to that same store in each iteration. Each add is
// also timed by hand, because the library reports an average while reportMedians() needs the
// single values. With repeated set, the copy takes the text and hash of a row already listed, from
// the first topRows rows or, when that is 0, from any row.
void runAdds(benchmark::State& state, int limit, bool repeated, qsizetype topRows)
{
    ClipboardStore store{repository()};
    const qsizetype loaded = store.count();
    // The fixed seed picks the same sequence of random numbers in each program run, so results
    // stay comparable.
    std::mt19937 rng(3);
    std::vector<double> times;
    // Keeps the sample numbers of the benchmarks apart, since they share one database. The
    // generated history uses numbers below 100,000, argument 0 starts at 1,000,000 and argument 1
    // at 1,100,000. With 2,000 adds each, the ranges do not meet.
    qsizetype n = 1'000'000 + static_cast<qsizetype>(state.range(0)) * 100'000;
    for (auto _ : state) {
        state.PauseTiming();
        ClipboardItem item = sampleItem(0, QDateTime::currentDateTimeUtc());
        if (repeated) {
            // Never asks for more rows than the store has, so the index stays in range. The store
            // must not be empty here, as the remainder below divides by rows.
            const qsizetype rows = topRows > 0 ? std::min<qsizetype>(topRows, store.count()) : store.count();
            const ClipboardItem& existing = store.items().at(static_cast<qsizetype>(rng() % static_cast<unsigned>(rows)));
            item.text = existing.text;
            item.contentHash = existing.contentHash;
        } else {
            item = sampleItem(n++, QDateTime::currentDateTimeUtc());
        }
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        storeCopy(store, item, limit);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["loaded"] = static_cast<double>(loaded);
    state.counters["count_after"] = store.count();
    reportMedians(state, times);
}

void BM_AddNewItem(benchmark::State& state) { runAdds(state, 0, false, 0); }
void BM_AddNewItemAtLimit(benchmark::State& state) { runAdds(state, static_cast<int>(historySize()), false, 0); }
void BM_AddRepeatedItemAnyRow(benchmark::State& state) { runAdds(state, 0, true, 0); }
void BM_AddRepeatedItemRecent(benchmark::State& state) { runAdds(state, 0, true, 50); }

// A keyring that is locked until opened, holding the identifier the history was written under.
class LockedThenOpenKeyring : public SecretStore {
public:
    // Atomic, so that a look-up made on another thread sees the change without a lock.
    std::atomic<bool> open = false;
    QByteArray identifier;
    Result lookup(const Attributes&) override
    {
        Result r;
        r.state = open ? State::available : State::locked;
        if (open)
            r.value = identifier;
        return r;
    }
    // Writing and clearing change nothing and only report the current state, so the identifier
    // stays the one the benchmark set.
    Result store(const QString&, const Attributes&, const QByteArray&) override { return lookup({}); }
    Result clear(const Attributes&) override { return lookup({}); }
};

// The whole history locked at start, then the keyring opens: the time from the keyring's answer
// to every row listed (read and decrypted again, merged into the list), on the main thread.
void BM_UnlockLockedHistory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The setup is not timed. Keyring, defaults, service and store are declared in this order
        // because each later one uses the earlier ones; they are destroyed in reverse, so no
        // pointer outlives its target.
        auto keyring = std::make_shared<LockedThenOpenKeyring>();
        keyring->identifier = EncryptionService::shared().getAppInstanceID().value_or(QString()).toUtf8();
        UserDefaults defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Pastrelo/unlock-bench.json"));
        defaults.setBoolean(InstallationIdentifier::markerKey, true);
        EncryptionService service(keyring, &defaults, std::chrono::hours(1));
        ClipboardStore store{ClipboardRepository(fixture().manager->db(), &service)};
        // With an hour between automatic attempts, the explicit retryLockedItems() below is what
        // starts the measured unlock.
        store.setKeyRetryInterval(std::chrono::hours(1));
        const int locked = store.lockedItemCount();
        keyring->open = true;
        state.ResumeTiming();
        store.retryLockedItems();
        // The store finishes its work through the event loop of this thread, so events have to be
        // processed here until it no longer waits for the key.
        while (store.isWaitingForKey())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["locked"] = locked;
        state.counters["listed_after"] = store.count();
        QFile::remove(defaults.filePath());
    }
}

// The load a starting program does, in a fresh heap: every page it fills is new to the
// process, which the repeated LoadStore runs below no longer pay for.
void reportFirstLoad()
{
    malloc_trim(0); // hand the fixture's freed memory back, so the figures are the store's own
    const long residentBefore = residentBytes();
    // Adds the heap blocks in use and the large blocks that malloc maps separately; leaving out
    // the second would miss big arrays.
    const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    rusage usageBefore {};
    getrusage(RUSAGE_SELF, &usageBefore);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();

    ClipboardStore store{repository()};

    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    rusage usageAfter {};
    getrusage(RUSAGE_SELF, &usageAfter);
    // At least 1, so the figures per item do not divide by zero for an empty store.
    const double count = std::max(1, store.count());
    const double resident = static_cast<double>(residentBytes() - residentBefore);
    const double heap = static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore);
    std::printf("first load: %d items in %.3f s (%.3f s CPU, %ld page faults)\n", store.count(), seconds, cpu,
                usageAfter.ru_minflt - usageBefore.ru_minflt);
    std::printf("loaded store: resident memory +%.1f MB = %.0f bytes per item (heap in use %.0f bytes per item)\n",
                resident / 1e6, resident / count, heap / count);
}

} // namespace

int main(int argc, char** argv)
{
    // Cleared first, so that code which looks for an X display later in this process finds none.
    qunsetenv("DISPLAY");
    const bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    QCoreApplication app(argc, argv);

    fixture().manager = std::make_unique<DatabaseManager>([&] { return root.path() + QStringLiteral("/data"); });
    fixture().manager->open();
    DatabaseMigration::migrate(fixture().manager->db());
    createHistory(historySize());
    // Start again as the program does: a new connection (closing folds the log into the file).
    fixture().manager = std::make_unique<DatabaseManager>([&] { return root.path() + QStringLiteral("/data"); });
    // The assignment above destroys the old manager before this call, so the two connections are
    // not open at the same time.
    fixture().manager->open();

    reportFirstLoad();

    // One load per repetition, repeated five times, lets the library print statistics over
    // separate loads.
    const int repetitions = smoke() ? 1 : 5;
    // A fixed number of adds keeps the library from choosing its own, which would let the store
    // grow by a different amount each time.
    const int adds = smoke() ? 50 : 2000;
    benchmark::RegisterBenchmark("DecryptOne", BM_DecryptOne)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FetchAll", BM_FetchAll)->Iterations(1)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadStore", BM_LoadStore)->Iterations(1)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UnlockLockedHistory", BM_UnlockLockedHistory)->Iterations(1)->Repetitions(repetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("AddNewItem", BM_AddNewItem)->Arg(0)->Iterations(adds)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AddNewItemAtLimit", BM_AddNewItemAtLimit)->Arg(1)->Iterations(adds)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AddRepeatedItemAnyRow", BM_AddRepeatedItemAnyRow)->Arg(2)->Iterations(adds)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AddRepeatedItemRecent", BM_AddRepeatedItemRecent)->Arg(3)->Iterations(adds)->Unit(benchmark::kMicrosecond);

    const int status = bench::runRegistered(argc, argv);
    // Closes the database while the application object and the temporary folder still exist. The
    // fixture is static and would otherwise be destroyed after both.
    fixture().manager.reset();
    return status;
}
