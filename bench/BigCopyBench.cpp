// One big text copied by another program through the real clipboard (xclip, about 25 MB of log
// lines in several scripts; 5 MB in smoke mode), taken in by the monitor on a history file in a
// temporary folder. Needs an X display and xclip; without them it says so and measures nothing.
//
// Each reports:
//   block_ms        the longest the main thread went without turning its event loop (a 1 ms
//                   timer measuring its own lateness), from the copy until its item is listed
//                   and its row written;
//   listed_ms       from the clipboard's change notice until the item is in the history;
//   short_listed_ms the same for a one-line text copied right after, in the same run;
//   short_block_ms  the longest block while that short text is taken in (the floor);
//   block_ratio     block_ms / short_block_ms.
// Arg 0: the monitor as the program runs it. Arg 1: the same copy read, checked, hashed, sealed
// and stored inline on the main thread, as one poll did it all before (the peer).
#include "BenchMain.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Platform/QtPasteboard.h"
#include "Platform/Workspace.h"
#include "Repositories/ClipboardRepository.h"
#include "Repositories/SettingsRepository.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace pastrelo;

namespace {

qsizetype bigBytes() { return bench::smokeMode() ? 5'000'000 : 25'000'000; }

QByteArray logText(int seed)
{
    static const char* const lines[] = {
        "%1 INFO  [worker-%2] Обработано %3 записей — очередь пуста\n",
        "%1 WARN  [http-%2] “Slow answer” from upstream after %3 ms 👍🏽\n",
        "%1 INFO  [sync-%2] 同步完成: %3 个文件已更新\n",
        "%1 ERROR [auth-%2] فشل تسجيل الدخول للمستخدم رقم %3\n",
        "%1 DEBUG [cache-%2] evicted %3 entries, hit ratio 0.93\n",
    };
    QByteArray text;
    text.reserve(bigBytes() + 200);
    qint64 n = seed;
    while (text.size() < bigBytes()) {
        const QString line = QString::fromUtf8(lines[n % 5])
                                 .arg(QStringLiteral("2026-12-17T21:%1:%2.%3Z")
                                          .arg((n / 60000) % 60, 2, 10, QLatin1Char('0'))
                                          .arg((n / 1000) % 60, 2, 10, QLatin1Char('0'))
                                          .arg(n % 1000, 3, 10, QLatin1Char('0')))
                                 .arg(n % 16)
                                 .arg(n * 7 % 100000);
        text += line.toUtf8();
        ++n;
    }
    return text;
}

struct Outcome {
    double blockMs = -1;
    double listedMs = -1;
    double shortBlockMs = -1;
    double shortListedMs = -1;
};

class Copier {
public:
    explicit Copier(const QString& folder) : m_folder(folder) {}
    ~Copier()
    {
        for (const auto& process : m_processes) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    void copy(const QByteArray& text)
    {
        const QString path = m_folder + QStringLiteral("/copy-%1.txt").arg(m_processes.size());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        auto process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-quiet"), QStringLiteral("-i"), path});
        process->waitForStarted(5000);
        m_processes.push_back(std::move(process));
    }

private:
    QString m_folder;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Runs the loop until `done` or 60 s; the longest block meanwhile, and when `done` first held.
std::pair<double, double> waitFor(const std::function<bool()>& done, const QElapsedTimer& since)
{
    QEventLoop loop;
    bench::BlockProbe probe;
    double at = -1;
    probe.start([&] {
        if (done()) {
            at = static_cast<double>(since.nsecsElapsed()) / 1e6;
            loop.quit();
        } else if (since.elapsed() > 60'000) {
            loop.quit();
        }
    });
    loop.exec();
    probe.stop();
    return {probe.longestBlockMs(), at};
}

Outcome run(bool inline_, int seed)
{
    bench::PrivateRoot root;
    DatabaseManager manager([&root] { return root.path(); });
    manager.open();
    DatabaseMigration::migrate(manager.db());
    SettingsRepository::shared().save(AppSettings());
    ClipboardStore store{ClipboardRepository(manager.db())};
    QtPasteboard& board = QtPasteboard::shared();
    ClipboardMonitor monitor(store);
    if (!inline_)
        monitor.start();
    Copier copier(root.path());

    const QByteArray big = logText(seed);
    const QString bigText = QString::fromUtf8(big);
    // Checked at every tick of the probe: the texts are compared once per item, not at each tick.
    QUuid matched;
    const auto written = [&](const QString& text) {
        if (store.items().isEmpty())
            return false;
        const ClipboardItem& first = store.items().first();
        if (first.id != matched) {
            if (first.text != text)
                return false;
            matched = first.id;
        }
        Statement rows(manager.db(), "SELECT count(*) FROM clipboard_items;");
        return store.pendingItemCount() == 0 && rows.step() == Statement::Step::row
            && rows.columnInt64(0) == store.count();
    };

    Outcome outcome;
    QElapsedTimer since;
    bool changed = false;
    const QMetaObject::Connection notice =
        QObject::connect(&board, &QtPasteboard::changeCountChanged, [&] {
            if (!changed)
                since.start();
            changed = true;
        });
    bool inlineDone = false;
    const auto step = [&](const QString& text) {
        if (!inline_)
            return written(text);
        if (changed && !inlineDone) {
            inlineDone = true;
            const std::optional<ClipboardItem> item = ClipboardReader().read(board, std::nullopt, AppSettings());
            if (item)
                store.add(*item);
        }
        return written(text);
    };

    since.start();
    copier.copy(big);
    auto [block, listed] = waitFor([&] { return changed && step(bigText); }, since);
    outcome.blockMs = block;
    outcome.listedMs = listed;

    const QString shortText = QStringLiteral("Короткая строка “after” #%1").arg(seed);
    changed = false;
    inlineDone = false;
    since.start();
    copier.copy(shortText.toUtf8());
    auto [shortBlock, shortListed] = waitFor([&] { return changed && step(shortText); }, since);
    outcome.shortBlockMs = shortBlock;
    outcome.shortListedMs = shortListed;
    QObject::disconnect(notice);
    monitor.stop();
    return outcome;
}

void BM_BigTextCopy(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()
        || QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display and xclip");
        return;
    }
    std::vector<double> blocks, listed, shortBlocks, shortListed;
    int seed = static_cast<int>(state.range(0)) * 1000;
    for (auto _ : state) {
        const Outcome outcome = run(state.range(0) == 1, seed++);
        if (outcome.listedMs < 0 || outcome.shortListedMs < 0) {
            state.SkipWithError("a copy never reached the history file");
            return;
        }
        blocks.push_back(outcome.blockMs);
        listed.push_back(outcome.listedMs);
        shortBlocks.push_back(outcome.shortBlockMs);
        shortListed.push_back(outcome.shortListedMs);
    }
    state.counters["block_ms"] = bench::median(blocks);
    state.counters["listed_ms"] = bench::median(listed);
    state.counters["short_block_ms"] = bench::median(shortBlocks);
    state.counters["short_listed_ms"] = bench::median(shortListed);
    state.counters["block_ratio"] = bench::median(shortBlocks) > 0 ? bench::median(blocks) / bench::median(shortBlocks) : -1;
    state.counters["megabytes"] = static_cast<double>(bigBytes()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    // The real clipboard: the X display when there is one, whatever the test runner sets.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    auto* copy = benchmark::RegisterBenchmark("BigTextCopy", BM_BigTextCopy)->Arg(0);
    // The inline path is the slow comparison: the smoke run keeps the bench working without it.
    if (!bench::smokeMode())
        copy->Arg(1);
    copy->Iterations(bench::smokeMode() ? 1 : 5)->Unit(benchmark::kMillisecond);
    return bench::runRegistered(argc, argv);
}
