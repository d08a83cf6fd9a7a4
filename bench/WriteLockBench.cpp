// Copies while another program holds an ordinary write transaction on the history file (the
// sqlite3 shell in BEGIN IMMEDIATE, as a database browser or a backup tool holds it): the lock is
// held for 10 s while 20 copies come in, one every half second, then let go (1 s and 4 copies in
// smoke mode). The same copies without any lock give the floor.
//
// Each reports:
//   block_ms        the longest the main thread went without turning its event loop (a 1 ms
//                   timer measuring its own lateness), from the first copy until all are saved;
//   copy_ms         the median time of one copy's call;
//   floor_block_ms  block_ms of the same copies with no lock, in the same run;
//   block_ratio     block_ms / floor_block_ms;
//   saved_after_ms  from letting go of the lock until every copy is in the file;
//   rows            copies in the file at the end (each once).
//
// BM_MoveIntoFreshHistory: after damage, the whole history in memory is written into the fresh
// file, for 10,000 and 100,000 items (1,000 in smoke mode): call_ms, the call itself; block_ms,
// the main thread's longest block until every item is in; written_ms, until then.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Repositories/ClipboardRepository.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace pastrelo;

namespace {

int copies() { return bench::smokeMode() ? 4 : 20; }
int lockMs() { return bench::smokeMode() ? 1000 : 10'000; }

const QStringList& texts()
{
    static const QStringList words{QStringLiteral("Привет, как дела сегодня?"), QStringLiteral("剪贴板的历史记录"),
                                   QStringLiteral("“Quoted” words and 👍🏽 emoji"), QStringLiteral("مرحبا بالعالم"),
                                   QStringLiteral("a plain English sentence")};
    return words;
}

struct Outcome {
    double blockMs = 0;
    double copyMs = 0;
    double savedAfterMs = -1;
    qint64 rows = 0;
};

// A day-old history of `items` sample texts, oldest first, in one transaction.
void fillHistory(DatabaseManager& manager, qsizetype items)
{
    if (items <= 0)
        return;
    QList<ClipboardItem> history;
    history.reserve(items);
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (qsizetype n = 0; n < items; ++n) {
        const QString text = bench::sampleText(n);
        const QDateTime time = start.addMSecs(n);
        history.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, time, time, text, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, false, false, false,
                                     EncryptionService::shared().keyedContentHash(text)));
    }
    ClipboardRepository(manager.db()).insertAll(history);
}

// `limit`: a history of that many items, trimmed back to it after each copy as the monitor does.
Outcome run(bool withLock, int limit = 0)
{
    bench::PrivateRoot root;
    DatabaseManager manager([&root] { return root.path(); });
    manager.open();
    DatabaseMigration::migrate(manager.db());
    fillHistory(manager, limit);
    ClipboardStore store{ClipboardRepository(manager.db())};

    QProcess shell;
    if (withLock) {
        shell.start(QStringLiteral("sqlite3"), {manager.databasePath()});
        shell.waitForStarted();
        shell.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        QByteArray said;
        while (!said.contains("held") && shell.waitForReadyRead(5000))
            said += shell.readAllStandardOutput();
    }

    Outcome outcome;
    std::vector<double> copyTimes;
    QElapsedTimer clock;
    clock.start();
    bench::BlockProbe probe;

    QEventLoop loop;
    int made = 0;
    qint64 releasedAt = -1;
    QTimer copier;
    copier.setInterval(lockMs() / copies());
    QObject::connect(&copier, &QTimer::timeout, [&] {
        const QString text = texts().at(made % texts().size()) + QStringLiteral(" #%1").arg(made);
        const QDateTime now = QDateTime::currentDateTime();
        const ClipboardItem copy(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, false, false, false,
                                 EncryptionService::shared().keyedContentHash(text));
        QElapsedTimer call;
        call.start();
        store.add(copy);
        if (limit > 0)
            store.enforceLimit(limit);
        copyTimes.push_back(call.nsecsElapsed() / 1e6);
        if (++made == copies())
            copier.stop();
    });
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (withLock) {
            shell.write("COMMIT;\n.quit\n");
            shell.closeWriteChannel();
            shell.waitForFinished();
        }
        releasedAt = clock.elapsed();
    });
    QTimer done;
    done.setInterval(10);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (made == copies() && releasedAt >= 0 && store.pendingItemCount() == 0) {
            outcome.savedAfterMs = double(clock.elapsed() - releasedAt);
            loop.quit();
        } else if (clock.elapsed() > lockMs() + 30'000) {
            loop.quit(); // never saved: savedAfterMs stays -1
        }
    });
    probe.start({});
    copier.start();
    release.start(lockMs());
    done.start();
    loop.exec();

    probe.stop();
    outcome.blockMs = probe.longestGapMs();
    outcome.copyMs = bench::median(copyTimes);
    Statement count(manager.db(), "SELECT count(DISTINCT content_hash) FROM clipboard_items;");
    outcome.rows = count.step() == Statement::Step::row ? count.columnInt64(0) : -1;
    return outcome;
}

// The floor and the locked run, in turn; the counters of the last pair.
void lockedAgainstFloor(benchmark::State& state, int limit)
{
    Outcome locked;
    Outcome floor;
    for (auto _ : state) {
        floor = run(false, limit);
        locked = run(true, limit);
    }
    state.counters["block_ms"] = locked.blockMs;
    state.counters["copy_ms"] = locked.copyMs;
    state.counters["floor_block_ms"] = floor.blockMs;
    state.counters["block_ratio"] = floor.blockMs > 0 ? locked.blockMs / floor.blockMs : -1;
    state.counters["saved_after_ms"] = locked.savedAfterMs;
    state.counters["rows"] = double(locked.rows);
}

void BM_CopiesWhileAnotherProgramHoldsTheLock(benchmark::State& state)
{
    lockedAgainstFloor(state, 0);
}

// The same with a history of 20,000 items (2,000 in smoke mode) and its limit trimmed after each
// copy: the sweep of one item fails under the lock as the copy does.
void BM_CopiesWithALimitWhileAnotherProgramHoldsTheLock(benchmark::State& state)
{
    lockedAgainstFloor(state, bench::smokeMode() ? 2000 : 20'000);
}

void BM_MoveIntoFreshHistory(benchmark::State& state)
{
    const qsizetype items = bench::smokeMode() ? 1000 : qsizetype(state.range(0));
    std::vector<double> callTimes;
    std::vector<double> blocks;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        bench::PrivateRoot root;
        DatabaseManager manager([&root] { return root.path(); });
        manager.open();
        DatabaseMigration::migrate(manager.db());
        fillHistory(manager, items);
        ClipboardStore store{ClipboardRepository(manager.db())};
        // The fresh file: empty, as DatabaseStartup leaves it.
        Statement::exec(manager.db(), "DELETE FROM clipboard_items;");
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        store.moveIntoFreshHistory();
        callTimes.push_back(clock.nsecsElapsed() / 1e6);
        // The rest goes a round per turn of the loop: the longest turn (the call's own included)
        // and the time to the end.
        QEventLoop loop;
        bench::BlockProbe probe;
        probe.start([&] {
            if (store.pendingItemCount() == 0 || clock.elapsed() > 120'000)
                loop.quit();
        });
        loop.exec();
        probe.stop();
        blocks.push_back(std::max(callTimes.back(), probe.longestGapMs()));
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (store.pendingItemCount() != 0)
            state.SkipWithError("items left unwritten");
    }
    state.counters["call_ms"] = bench::median(callTimes);
    state.counters["block_ms"] = bench::median(blocks);
    state.counters["written_ms"] = bench::median(times);
    state.counters["items"] = double(items);
}

} // namespace

BENCHMARK(BM_MoveIntoFreshHistory)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiesWhileAnotherProgramHoldsTheLock)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiesWithALimitWhileAnotherProgramHoldsTheLock)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
