// Start-up time and memory of the real program on a stored history of 10,000 and 100,000
// items. Run by hand under the test display (scripts/startup-bench.sh); CI only builds it.
//
// For each size a generator child writes the history with the program's own repository into
// private XDG folders (the texts encrypted under the test session's keyring), marks onboarding
// done and lifts the history limit. Then each run starts the program and reports, from the
// moment of exec:
//   ready     the second-launch request answered (start-up sequence finished),
//   loaded    the whole history in the store,
//   steps     when each start-up step ended (the program's own timeline),
// and, 5 s after ready and again after the panel was hidden and opened once: resident memory,
// private anonymous memory (smaps_rollup), what the graphics stack maps, and the thread count.
// Figures are medians over the runs.
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Repositories/ClipboardRepository.h"
#include "Repositories/SettingsRepository.h"
#include "SampleHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

using namespace pastrelo;

namespace {

// CLOCK_MONOTONIC counts for the whole system and is not moved by clock changes, so stamps from
// two processes can be subtracted from each other. Seconds and nanoseconds are joined into
// milliseconds: 12 s and 345,600,000 ns give 12345.6.
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Takes the values by copy, so sorting leaves the caller's order alone. An odd count gives the
// middle value (3, 1, 2 gives 2), an even count the mean of the middle two (1, 2, 3, 10 gives
// 2.5). An empty list gives -1, the same mark the structs below use for "not measured".
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// ---- The history --------------------------------------------------------------------------

// A mix like a working history: mostly prose of about 200 characters, every tenth a link,
// one in fifty a long text of about 2,000 characters.
ClipboardItem historyItem(qsizetype n, const QDateTime& created)
{
    QString text;
    ClipboardType type = ClipboardType::text;
    // The first matching case wins. Item 20 becomes a link, and item 51 joins the ten samples 510
    // to 519 into one long text. Item 52 takes sample 52 alone.
    if (n % 10 == 0) {
        type = ClipboardType::url;
        text = QStringLiteral("https://example.org/articles/%1?ref=clipboard").arg(n);
    } else if (n % 50 == 1) {
        for (int part = 0; part < 10; ++part)
            text += bench::sampleText(n * 10 + part);
    } else {
        text = bench::sampleText(n);
    }
    static const QStringList apps{QStringLiteral("Editor"), QStringLiteral("Browser"), QStringLiteral("Terminal"),
                                  QStringLiteral("Mail")};
    const QString app = apps[n % apps.size()];
    return ClipboardItem(QUuid::createUuid(), type, created, created, text, std::nullopt, std::nullopt, app,
                         QStringLiteral("org.example.") + app.toLower(), false, n % 200 == 7, false,
                         ContentHasher::hash(text));
}

// Runs in the child, with the XDG folders of the run in its environment.
int generate(qsizetype count)
{
    // The order matters: the database has to be open before migrate() gets its handle, and the
    // tables have to exist before the repository writes to them.
    DatabaseManager::shared().open();
    DatabaseMigration::migrate(DatabaseManager::shared().db());
    ClipboardRepository repository;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With 10,000 items, item 0 is dated six days back, item 5,000 three days back and item 9,999
    // about 52 s before now. The dates rise with the index, so the oldest item is written first.
    // The span has to stay below the retention, or the program would have items to expire during
    // the measured start.
    const qint64 spanMs = 6LL * 24 * 3600 * 1000; // within the default retention of 7 days
    // Writing in chunks keeps at most 10,000 items in memory here: a history of 100,000 takes ten
    // calls to insertAll. A count of 0 writes no items but still saves the settings below.
    constexpr qsizetype chunk = 10'000;
    for (qsizetype first = 0; first < count; first += chunk) {
        QList<ClipboardItem> items;
        for (qsizetype i = first; i < std::min(count, first + chunk); ++i)
            items.append(historyItem(i, now.addMSecs(-spanMs + spanMs * i / count)));
        repository.insertAll(items);
    }
    AppSettings settings = SettingsRepository::shared().load();
    settings.historyLimit = 0; // someone with this many items has lifted the limit
    settings.launchAtLogin = false;
    SettingsRepository::shared().save(settings);
    UserDefaults::standard().setBoolean(QStringLiteral("hasCompletedOnboarding"), true);
    return 0;
}

// ---- Measuring the process ----------------------------------------------------------------

struct Memory {
    // In kB-based figures converted to MiB; -1 stands until measure() fills the field.
    double rssMiB = -1, anonymousMiB = -1, privateMiB = -1, graphicsMiB = -1;
    int threads = -1;
    std::vector<std::pair<double, QString>> largestFiles; // resident MiB, path
};

// Reads lines such as "Rss: 12345 kB" into fields["Rss"] = 12345. The address line at the top is
// skipped because its first word does not end in a colon. When the file cannot be opened, for
// instance because the process has ended, the map comes back empty.
std::map<QByteArray, double> rollup(qint64 pid)
{
    std::map<QByteArray, double> fields; // kB
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0].endsWith(':'))
            fields[parts[0].chopped(1)] = parts[1].toDouble();
    }
    return fields;
}

// Compares by substring of the whole path, so versioned and related names count too: "libGL" also
// matches libGLX.so.0, and "/dri/" matches both driver folders and the device nodes under
// /dev/dri.
bool isGraphics(const QString& path)
{
    static const QStringList marks{QStringLiteral("/dri/"), QStringLiteral("libLLVM"), QStringLiteral("libgallium"),
                                   QStringLiteral("libGL"), QStringLiteral("libEGL"), QStringLiteral("libglapi"),
                                   QStringLiteral("libdrm"), QStringLiteral("libvulkan"), QStringLiteral("libgbm"),
                                   QStringLiteral("libOpenGL"), QStringLiteral("libxshmfence"), QStringLiteral("libsensors"),
                                   QStringLiteral("libelf"), QStringLiteral("libz3")};
    return std::any_of(marks.cbegin(), marks.cend(), [&](const QString& m) { return path.contains(m); });
}

Memory measure(qint64 pid)
{
    Memory memory;
    const std::map<QByteArray, double> fields = rollup(pid);
    // A field the kernel did not report counts as 0, so the sums below need no further checks.
    const auto kB = [&](const char* name) {
        const auto it = fields.find(name);
        return it == fields.end() ? 0.0 : it->second;
    };
    memory.rssMiB = kB("Rss") / 1024;
    memory.anonymousMiB = kB("Anonymous") / 1024;
    memory.privateMiB = (kB("Private_Clean") + kB("Private_Dirty")) / 1024;

    // Resident memory by mapped file, to tell the graphics stack apart.
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QMap<QString, double> byFile;
    if (smaps.open(QIODevice::ReadOnly)) {
        QString current;
        for (const QByteArray& raw : smaps.readAll().split('\n')) {
            const QByteArray line = raw.simplified();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split(' ');
            // smaps gives each mapping one header line followed by "Name: value" lines. A header
            // starts with an address range such as 7f12a000-7f12c000, which has a dash and no
            // closing colon. The path is the sixth word onwards, joined again because it may hold
            // spaces. Mappings without a path have five words and clear current, so their Rss is
            // not added to the file before them.
            if (parts[0].contains('-') && !parts[0].endsWith(':')) {
                current = parts.size() >= 6 ? QString::fromUtf8(parts.mid(5).join(' ')) : QString();
            } else if (parts[0] == "Rss:" && parts.size() >= 2 && current.startsWith(QLatin1Char('/'))) {
                // A library is usually mapped in several pieces, and their resident sizes add up
                // under one path: 1024 kB and 512 kB give 1.5 MiB. Names such as [heap] do not
                // start with a slash and were left out by the condition above.
                byFile[current] += parts[1].toDouble() / 1024;
            }
        }
    }
    // Replaces the -1 mark before the sum starts, which would otherwise come out 1 MiB too low.
    memory.graphicsMiB = 0;
    for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
        if (isGraphics(it.key()))
            memory.graphicsMiB += it.value();
        memory.largestFiles.emplace_back(it.value(), it.key());
    }
    // The pairs hold the size first, so descending order puts the largest files at the front;
    // cutting the list to six then drops the smallest.
    std::sort(memory.largestFiles.begin(), memory.largestFiles.end(), std::greater<>());
    if (memory.largestFiles.size() > 6)
        memory.largestFiles.resize(6);

    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                memory.threads = line.mid(8).trimmed().toInt();
        }
    }
    return memory;
}

// One request on the program's instance socket; none when it does not listen yet.
std::optional<QByteArray> ask(const QString& socketPath, const QByteArray& request, int timeoutMs)
{
    // The waitFor calls block and do their own socket work, so no event loop is needed. timeoutMs
    // bounds each wait separately, not the whole call, which can therefore take longer than
    // timeoutMs.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(request + '\n');
    socket.waitForBytesWritten(timeoutMs);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.endsWith('\n') && timer.elapsed() < timeoutMs) {
        // waitForReadyRead() waits for new data, so bytes that have already arrived must be read
        // first. It returns false on a timeout or when the other side closes, and either ends the
        // loop.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll();
    }
    // The newline marks a complete answer. A partial one is reported as none, so callers never see
    // half a JSON text; for a complete one the newline is cut off, and "ok\n" becomes "ok".
    if (!answer.endsWith('\n'))
        return std::nullopt;
    answer.chop(1);
    return answer;
}

// The two memory readings are taken from the same process, so their difference shows what hiding
// and reopening the panel costs.
struct Run {
    double readyMs = -1, loadedMs = -1;
    std::map<QString, double> steps;          // ms since exec
    std::map<QString, double> stepAnonymous;  // MiB at the step
    Memory afterReady, afterPanel;
};

// The generator and each launch of one size share these folders, which is how the program finds
// the history written for it.
struct Folders {
    QString root;    // config, data, cache
    QString runtime; // short: the socket's path is limited
};

// Starts from the caller's environment so that the display and the session stay reachable, and
// redirects only the XDG folders. QT_QPA_PLATFORM is removed so that a platform forced on the
// caller does not decide which one the program uses.
QProcessEnvironment environmentFor(const Folders& folders)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folders.root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folders.root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

void pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Launches the program once, waits until it answers and has loaded the expected number of items,
// takes both memory readings and ends it. Returns none when it does not start or does not answer;
// a history that is not loaded in time only leaves loadedMs at -1.
std::optional<Run> runProgram(const QString& program, const Folders& folders, qsizetype expected)
{
    QProcessEnvironment env = environmentFor(folders);
    env.insert(QStringLiteral("PASTRELO_TEST_INTROSPECT"), QStringLiteral("1")); // for the timeline and count
    const QString socketPath = SingleInstance(folders.runtime + QStringLiteral("/Pastrelo")).socketPath();

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(folders.root + QStringLiteral("/program.log"), QIODevice::Append);
    // Taken just before start(), so the cost of creating the process is part of each figure.
    const double exec = monotonicMs();
    process.start();
    if (!process.waitForStarted(30'000)) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(process.errorString()));
        return std::nullopt;
    }
    const qint64 pid = process.processId();

    Run run;
    while (monotonicMs() - exec < 60'000 && process.state() == QProcess::Running) {
        // Checking for the socket file first keeps the polling cheap while the program is not
        // listening yet. The long timeout lets one request wait for the answer if the socket
        // appears before start-up has finished. An empty optional does not equal "ok", so a failed
        // request leads to another try.
        if (QFile::exists(socketPath) && ask(socketPath, "reopen", 60'000) == QByteArray("ok")) {
            run.readyMs = monotonicMs() - exec;
            break;
        }
        pause(2);
    }
    if (run.readyMs < 0) {
        std::fprintf(stderr, "the program did not answer (see %s/program.log)\n", qPrintable(folders.root));
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    QJsonObject state;
    while (monotonicMs() - exec < 60'000) {
        // A missing answer becomes an empty object, whose storeCount reads as 0, so the loop asks
        // again. With the 5 ms pause, loadedMs is accurate to about that plus the time of one
        // request.
        state = QJsonDocument::fromJson(ask(socketPath, "state", 10'000).value_or(QByteArray())).object();
        if (state.value(QStringLiteral("storeCount")).toInt() >= expected) {
            run.loadedMs = monotonicMs() - exec;
            break;
        }
        pause(5);
    }
    const double readyAt = exec + run.readyMs;
    // Waits for what is left of the 5 s: with ready at 800 ms and loading done at 1500 ms it
    // sleeps 4300 ms. When loading took longer than that, the lower bound of 0 keeps a negative
    // time from reaching pause(), where the unsigned conversion would make it huge.
    pause(static_cast<int>(std::max(0.0, readyAt + 5000 - monotonicMs())));
    // Asked again after the wait, so that steps which ended after the earlier answer are in the
    // timeline.
    state = QJsonDocument::fromJson(ask(socketPath, "state", 10'000).value_or(QByteArray())).object();
    const QJsonArray steps = state.value(QStringLiteral("startupSteps")).toArray();
    for (const QJsonValue& step : steps) {
        const QJsonObject entry = step.toObject();
        const QString name = entry.value(QStringLiteral("step")).toString();
        // The program reports points in time and not durations. Subtracting exec works because
        // both sides count milliseconds on the same clock: exec at 50,000 and a step at 50,320
        // give 320.
        run.steps[name] = entry.value(QStringLiteral("ms")).toDouble() - exec;
        run.stepAnonymous[name] = entry.value(QStringLiteral("anonymousKiB")).toDouble() / 1024;
    }
    run.afterReady = measure(pid);

    // The panel, hidden and opened once more as the shortcut does.
    ask(socketPath, "toggleWindow", 10'000);
    // The pauses give the panel time to hide before it is opened again, and then to settle before
    // the second reading.
    pause(500);
    ask(socketPath, "toggleWindow", 10'000);
    pause(2000);
    run.afterPanel = measure(pid);

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The process has to be gone before the next run starts, since that run uses the same socket
    // path and database. It gets 10 s to quit after SIGTERM and is killed after that.
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    return run;
}

// The member pointer which selects the reading (afterReady or afterPanel) and field the figure in
// it, so one function prints both lines. Each figure gets its own median, so the numbers on a line
// need not come from the same run.
void printMemory(const char* when, const std::vector<Run>& runs, Memory Run::*which)
{
    const auto med = [&](double Memory::*field) {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back((run.*which).*field);
        return median(values);
    };
    std::vector<double> threads;
    for (const Run& run : runs)
        threads.push_back((run.*which).threads);
    std::printf("  %-22s rss %6.1f MiB   anonymous %6.1f MiB   private %6.1f MiB   graphics files %5.1f MiB   threads %.0f\n",
                when, med(&Memory::rssMiB), med(&Memory::anonymousMiB), med(&Memory::privateMiB),
                med(&Memory::graphicsMiB), median(threads));
}

// Both temporary folders live until the function returns, so all runs of one size see the same
// history and the next size starts from nothing. Returns 1 when the folders or the generator fail,
// or when no measured run succeeded.
int measureSize(const QString& program, qsizetype count, int runs)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/pastrelo-startup-XXXXXX"));
    QTemporaryDir runtime(QStringLiteral("/tmp/pastrelo-sb-XXXXXX"));
    if (!root.isValid() || !runtime.isValid())
        return 1;
    // XDG_RUNTIME_DIR is required to be accessible to its owner only.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Folders folders{root.path(), runtime.path()};
    for (const char* sub : {"/config", "/data", "/cache"})
        QDir().mkpath(folders.root + QLatin1String(sub));

    QElapsedTimer timer;
    timer.start();
    QProcess generator;
    generator.setProcessEnvironment(environmentFor(folders));
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    // The generator is this same executable in a new process, because the shared database and
    // settings objects must find the private folders in their environment from the start.
    generator.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--generate"), QString::number(count)});
    if (!generator.waitForFinished(600'000) || generator.exitCode() != 0) {
        std::fprintf(stderr, "generating %lld items failed\n", static_cast<long long>(count));
        return 1;
    }
    const qint64 dbBytes = QFileInfo(folders.root + QStringLiteral("/data/Pastrelo/Pastrelo.sqlite")).size();
    std::printf("\n== %lld items (database %.1f MiB, written in %.1f s), %d runs\n", static_cast<long long>(count),
                static_cast<double>(dbBytes) / 1048576.0, static_cast<double>(timer.elapsed()) / 1000.0, runs);

    // One launch first so that every measured run finds the files in the page cache.
    std::vector<Run> done;
    // Counts from 0 up to and including runs, so five runs mean six launches, and launch 0 is not
    // recorded. A failed run is skipped and the medians use the others.
    for (int i = 0; i <= runs; ++i) {
        const std::optional<Run> run = runProgram(program, folders, count);
        if (!run) {
            std::printf("  run %d failed\n", i);
            continue;
        }
        if (i == 0)
            continue;
        std::printf("  run %d: ready %.0f ms, loaded %.0f ms, rss %.1f / %.1f MiB, anonymous %.1f / %.1f MiB\n", i,
                    run->readyMs, run->loadedMs, run->afterReady.rssMiB, run->afterPanel.rssMiB,
                    run->afterReady.anonymousMiB, run->afterPanel.anonymousMiB);
        std::fflush(stdout);
        done.push_back(*run);
    }

    if (done.empty())
        return 1;
    std::vector<double> ready, loaded;
    for (const Run& run : done) {
        ready.push_back(run.readyMs);
        loaded.push_back(run.loadedMs);
    }
    std::printf("  median: ready %.0f ms, whole history loaded %.0f ms\n", median(ready), median(loaded));
    // The steps in the order of the last run's timeline.
    std::vector<std::pair<double, QString>> order;
    // The map is ordered by step name, so the steps are sorted again by their time.
    for (const auto& [name, ms] : done.back().steps)
        order.emplace_back(ms, name);
    std::sort(order.begin(), order.end());
    std::printf("  steps (median ms since exec / anonymous MiB then):\n   ");
    for (const auto& [ignored, name] : order) {
        std::vector<double> values, anonymous;
        for (const Run& run : done) {
            // A step missing from a run adds no value, so its median covers just the runs that
            // reported it.
            if (const auto it = run.steps.find(name); it != run.steps.end())
                values.push_back(it->second);
            if (const auto it = run.stepAnonymous.find(name); it != run.stepAnonymous.end())
                anonymous.push_back(it->second);
        }
        std::printf(" %s %.0f/%.1f", qPrintable(name), median(values), median(anonymous));
    }
    std::printf("\n");
    printMemory("5 s after ready:", done, &Run::afterReady);
    printMemory("panel opened again:", done, &Run::afterPanel);
    std::printf("  largest mapped files (last run, resident):");
    for (const auto& [mib, path] : done.back().afterPanel.largestFiles)
        std::printf(" %s %.1f MiB;", qPrintable(QFileInfo(path).fileName()), mib);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Handled before the options and the display check, as the child is started with exactly these
    // arguments and needs neither.
    if (args.size() == 3 && args[1] == QStringLiteral("--generate"))
        return generate(args[2].toLongLong());

    QString program = QStringLiteral(PASTRELO_PROGRAM);
    QList<qsizetype> sizes{10'000, 100'000};
    int runs = 5;
    // Options come in pairs of name and value, and the bound i + 1 makes sure that the value can
    // be read.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--program")) {
            program = args[i + 1];
        } else if (args[i] == QStringLiteral("--runs")) {
            // Text that is not a number converts to 0 and is raised to one run.
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QStringLiteral("--sizes")) {
            // The given sizes replace the defaults instead of adding to them.
            sizes.clear();
            for (const QString& size : args[i + 1].split(QLatin1Char(',')))
                sizes.append(size.toLongLong());
        } else {
            std::fprintf(stderr, "usage: %s [--program PATH] [--runs N] [--sizes 10000,100000]\n", argv[0]);
            return 64;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs an X display: run it through scripts/startup-bench.sh\n");
        return 64;
    }
    std::printf("program %s\n", qPrintable(program));
    for (const qsizetype size : sizes) {
        // The first size that fails ends the whole benchmark with an error, and later sizes are
        // not tried.
        if (measureSize(program, size, runs) != 0)
            return 1;
    }
    return 0;
}
