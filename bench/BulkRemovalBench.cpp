// Removing much of a long history, with the tab the user acts in shown offscreen and the history
// tab's model alive (the panel keeps it): "Select all" then Delete in the history tab, Clear all
// in its header, Clear History in the Privacy pane, and a batch delete of every starred item
// (the favourites tab) or every image (the images tab). 100,000 items, every tenth an image with
// its file and every tenth another one starred, 50 pinned (10,000 in smoke mode).
// The two sweeps run as the monitor's tick runs them for one copy (retention sweep, the copy,
// the limit), with the history tab shown, on a history without starred items: every item 8 days
// old against the 7 days kept, and a limit lowered from none to 500.
//
// Each reports medians over its runs:
//   block_ms       the longest the main thread went without turning its event loop (a 1 ms
//                  timer measuring its own lateness), from the click to the end of the work;
//   call_ms        how long the click's call itself took;
//   rows_gone_ms   until the tab's list had lost the rows;
//   written_ms     until the database had lost them (seen from another thread's connection);
//   files_gone_ms  until the removed items' image files were gone;
//   copy_listed_ms the sweeps only: until the tick's copy was listed on top of the tab.
#include "BenchMain.h"
#include "BenchQml.h"
#include "SampleHistory.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Storage/FileStorage.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Features/Favorites/FavoritesViewModel.h"
#include "Features/Images/ImagesViewModel.h"
#include "Features/Settings/PrivacySettingsModel.h"
#include "Repositories/ClipboardRepository.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace pastrelo;

namespace {

using Clock = std::chrono::steady_clock;

qsizetype historySize() { return bench::smokeMode() ? 10'000 : 100'000; }
constexpr qsizetype kPinned = 50;

bool isImage(qsizetype n) { return n % 10 == 0; }
bool isStarred(qsizetype n) { return n % 10 == 3; }

// One history in a folder of its own, written before the store reads it.
struct History {
    QString folder;
    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardHistoryViewModel> historyModel; // the panel keeps it for its whole life
    QStringList imageFiles;

    // `ageSecs` moves every item that far into the past; `starred` stars every tenth text.
    explicit History(const QString& root, qint64 ageSecs = 0, bool starred = true)
        : folder(root + QStringLiteral("/db-") + QString::number(QDateTime::currentMSecsSinceEpoch()))
    {
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-ageSecs);
        database = bench::seededHistory(folder, historySize(), [&](qsizetype n) {
            const QDateTime at = now.addSecs(n - historySize());
            const bool pinned = n >= historySize() - kPinned;
            if (isImage(n)) {
                const QString path = FileStorage::imagesDirectory() + QLatin1Char('/') + uuidString(QUuid::createUuid())
                    + QStringLiteral(".png");
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write("png") != 3)
                    qFatal("cannot write the fixture's images");
                imageFiles.append(path);
                return ClipboardItem(QUuid::createUuid(), ClipboardType::image, at, at, std::nullopt, path,
                                     std::nullopt, QStringLiteral("Browser"), std::nullopt, pinned, false, false,
                                     ContentHasher::hash(QByteArray::number(n)));
            }
            const QString text = bench::sampleText(n);
            return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                                 QStringLiteral("Editor"), std::nullopt, pinned, starred && isStarred(n), false,
                                 ContentHasher::hash(text));
        });
        store = std::make_unique<ClipboardStore>(ClipboardRepository(database->db()));
        historyModel = std::make_unique<ClipboardHistoryViewModel>(store.get());
        historyModel->searchWarmUp().waitForFinished();
    }

    ~History()
    {
        historyModel.reset();
        store.reset();
        database.reset();
        QDir(folder).removeRecursively();
        for (const QString& file : std::as_const(imageFiles))
            QFile::remove(file);
    }

    QByteArray databaseFile() const { return QFile::encodeName(folder + QStringLiteral("/Pastrelo/Pastrelo.sqlite")); }
};

// Watches, from a thread and connection of its own, for the database to hold `rows` rows and
// for the files to be gone; times in ms after start().
class Watcher {
public:
    Watcher(QByteArray file, qint64 rows, QStringList goneFiles)
        : m_file(std::move(file)), m_rows(rows), m_goneFiles(std::move(goneFiles))
    {
    }
    ~Watcher() { stop(); }

    void start()
    {
        m_start = Clock::now();
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double writtenMs() const { return m_writtenMs; }
    double filesGoneMs() const { return m_filesGoneMs; }
    bool done() const { return m_writtenMs >= 0 && m_filesGoneMs >= 0; }

private:
    void run()
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("the watcher cannot open the database");
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM clipboard_items;", -1, &count, nullptr);
        qsizetype nextFile = 0;
        while (!m_stop && !done()) {
            if (m_writtenMs < 0) {
                if (sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) == m_rows)
                    m_writtenMs = bench::msSince(m_start);
                sqlite3_reset(count);
            }
            if (m_filesGoneMs < 0) {
                // Files go in one sweep; the first one still there says not yet.
                while (nextFile < m_goneFiles.size() && !QFile::exists(m_goneFiles.at(nextFile)))
                    ++nextFile;
                if (nextFile == m_goneFiles.size())
                    m_filesGoneMs = bench::msSince(m_start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_finalize(count);
        sqlite3_close(db);
    }

    QByteArray m_file;
    qint64 m_rows;
    QStringList m_goneFiles;
    Clock::time_point m_start;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_writtenMs{-1};
    std::atomic<double> m_filesGoneMs{-1};
};

// A tab's view over the store in an offscreen window at the panel's size, drawn once.
struct ShownView {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;

    ShownView(const char* file, const QVariantMap& properties, bool shown)
    {
        QQmlComponent component(&bench::qmlEngine(), QUrl(QStringLiteral("qrc:/Pastrelo/Features/") + QLatin1String(file)));
        item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!item)
            qFatal("%s: %s", file, qPrintable(component.errorString()));
        window.resize(420, 560);
        item->setSize(QSizeF(window.width(), window.height()));
        item->setParentItem(window.contentItem());
        if (shown) {
            window.show();
            QDeadlineTimer settle(300);
            while (!settle.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    template <typename T> T* find() const { return item->findChild<T*>(); }
};

struct Outcome {
    double blockMs, callMs, rowsGoneMs, writtenMs, filesGoneMs, copyListedMs;
};

// Runs `click` from the event loop and measures until `rowsGone()` holds, the database holds
// `rowsLeft` rows and `goneFiles` are gone, then a little longer for work that trails.
Outcome measure(const History& history, qint64 rowsLeft, const QStringList& goneFiles,
                const std::function<void()>& click, const std::function<bool()>& rowsGone,
                const std::function<bool()>& copyListed)
{
    Watcher watcher(history.databaseFile(), rowsLeft, goneFiles);
    bench::BlockProbe probe;
    Outcome outcome{-1, -1, -1, -1, -1, -1};
    Clock::time_point start;
    const auto look = [&] {
        if (outcome.rowsGoneMs < 0 && rowsGone())
            outcome.rowsGoneMs = bench::msSince(start);
        if (copyListed && outcome.copyListedMs < 0 && copyListed())
            outcome.copyListedMs = bench::msSince(start);
    };
    probe.start([&] {
        if (outcome.callMs >= 0)
            look();
    });
    QTimer::singleShot(5, [&] {
        start = Clock::now();
        watcher.start();
        click();
        outcome.callMs = bench::msSince(start);
        look();
    });
    QDeadlineTimer deadline(60'000);
    while (!(outcome.rowsGoneMs >= 0 && watcher.done() && (!copyListed || outcome.copyListedMs >= 0))
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QDeadlineTimer trailing(200);
    while (!trailing.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    probe.stop();
    watcher.stop();
    outcome.blockMs = probe.longestBlockMs();
    outcome.writtenMs = watcher.writtenMs();
    outcome.filesGoneMs = watcher.filesGoneMs();
    return outcome;
}

void report(benchmark::State& state, const std::vector<Outcome>& outcomes, qsizetype removed)
{
    const auto medianOf = [&](double Outcome::*field) {
        std::vector<double> values;
        for (const Outcome& outcome : outcomes)
            values.push_back(outcome.*field);
        return bench::median(values);
    };
    state.counters["block_ms"] = medianOf(&Outcome::blockMs);
    state.counters["call_ms"] = medianOf(&Outcome::callMs);
    state.counters["rows_gone_ms"] = medianOf(&Outcome::rowsGoneMs);
    state.counters["written_ms"] = medianOf(&Outcome::writtenMs);
    state.counters["files_gone_ms"] = medianOf(&Outcome::filesGoneMs);
    if (outcomes.empty() || outcomes.front().copyListedMs >= 0)
        state.counters["copy_listed_ms"] = medianOf(&Outcome::copyListedMs);
    state.counters["removed"] = static_cast<double>(removed);
}

QString root()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QStringList everyImage(const History& history, bool sparePinned)
{
    QStringList files;
    for (const ClipboardItem& item : history.store->items()) {
        if (item.imagePath && !(sparePinned && item.isPinned))
            files.append(*item.imagePath);
    }
    return files;
}

// One removal, set up afresh for each run on a new history: the tab shown, and what the click does.
struct Removal {
    std::unique_ptr<ShownView> view;
    std::unique_ptr<QObject> pane; // a settings pane, when the click is one of its own
    std::function<void()> click;
    std::function<bool()> rowsGone;
    qint64 rowsLeft = 0;
    QStringList goneFiles;
    qsizetype removed = 0;
    std::function<bool()> copyListed; // the sweeps' copy is on top of the list
};

void runRemovals(benchmark::State& state, const std::function<Removal(History&)>& setUp, qint64 ageSecs = 0,
                 bool starred = true)
{
    std::vector<Outcome> outcomes;
    qsizetype removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        History history(root(), ageSecs, starred);
        const Removal removal = setUp(history);
        removed = removal.removed;
        state.ResumeTiming();
        outcomes.push_back(measure(history, removal.rowsLeft, removal.goneFiles, removal.click, removal.rowsGone,
                                   removal.copyListed));
    }
    report(state, outcomes, removed);
}

std::unique_ptr<ShownView> historyView(History& history, bool shown)
{
    return std::make_unique<ShownView>("ClipboardHistory/ClipboardHistoryView.qml",
                                       QVariantMap{{QStringLiteral("store"), QVariant::fromValue(history.store.get())},
                                                   {QStringLiteral("viewModel"),
                                                    QVariant::fromValue(history.historyModel.get())}},
                                       shown);
}

// Clear all spares the 50 pinned items.
Removal clearing(History& history, std::unique_ptr<ShownView> view, std::function<void()> click)
{
    const QAbstractItemModel* list = history.historyModel->displayedItems();
    Removal removal{std::move(view), nullptr, std::move(click), [list] { return list->rowCount() == kPinned; }, kPinned,
                    everyImage(history, true), historySize() - kPinned, {}};
    return removal;
}

// Every item of a tab selected, then the batch bar's Delete.
template <typename ViewModel, typename Owner>
Removal batchDelete(History& history, const char* file, QAbstractListModel* (Owner::*listOf)() const, bool images)
{
    Removal removal;
    removal.view = std::make_unique<ShownView>(
        file, QVariantMap{{QStringLiteral("store"), QVariant::fromValue(history.store.get())}}, true);
    auto* vm = removal.view->item->property("viewModel").template value<ViewModel*>();
    if (!vm)
        qFatal("%s: no view model", file);
    vm->toggleSelectionMode();
    vm->selectAll();
    removal.removed = vm->selectedCount();
    const QAbstractItemModel* list = (vm->*listOf)();
    removal.click = [vm] { vm->deleteSelected(); };
    removal.rowsGone = [list] { return list->rowCount() == 0; };
    removal.rowsLeft = historySize() - removal.removed;
    if (images)
        removal.goneFiles = everyImage(history, false);
    return removal;
}

void BM_HistorySelectAllThenDelete(benchmark::State& state)
{
    runRemovals(state, [](History& history) {
        Removal removal;
        removal.view = historyView(history, true);
        ClipboardHistoryViewModel* vm = history.historyModel.get();
        vm->setSelectionMode(true);
        vm->selectAll();
        const QAbstractItemModel* list = vm->displayedItems();
        removal.click = [vm] { vm->deleteSelected(); };
        removal.rowsGone = [list] { return list->rowCount() == 0; };
        removal.goneFiles = everyImage(history, false);
        removal.removed = historySize();
        return removal;
    });
}

void BM_HistoryClearAll(benchmark::State& state)
{
    runRemovals(state, [](History& history) {
        ClipboardHistoryViewModel* vm = history.historyModel.get();
        return clearing(history, historyView(history, true), [vm] { vm->clearAll(); });
    });
}

// The settings window over a hidden panel: the history tab's model follows, nothing is drawn.
void BM_PrivacyPaneClearHistory(benchmark::State& state)
{
    runRemovals(state, [](History& history) {
        auto pane = std::make_unique<PrivacySettingsModel>();
        pane->setStore(history.store.get());
        pane->requestClear();
        PrivacySettingsModel* confirm = pane.get();
        Removal removal = clearing(history, historyView(history, false), [confirm] { confirm->confirmClear(); });
        removal.pane = std::move(pane);
        return removal;
    });
}

void BM_FavoritesDeleteEveryStarred(benchmark::State& state)
{
    runRemovals(state, [](History& history) {
        return batchDelete<FavoritesViewModel>(history, "Favorites/FavoritesView.qml", &FavoritesViewModel::favorites,
                                               false);
    });
}

void BM_ImagesDeleteEveryImage(benchmark::State& state)
{
    runRemovals(state, [](History& history) {
        return batchDelete<ImagesViewModel>(history, "Images/ImagesView.qml", &MediaGridTabModel::items, true);
    });
}

// The monitor's tick for one copy: the retention sweep (7 days), the copy, the history limit.
// Afterwards the tab lists the pinned items, then the copy, then what the sweeps left.
Removal tick(History& history, int limit, qsizetype rowsLeft, const QStringList& goneFiles)
{
    Removal removal;
    removal.view = historyView(history, true);
    ClipboardStore* store = history.store.get();
    const QString text = QStringLiteral("Встреча в 10:00 — “東京” 🎉 مرحبا");
    const ClipboardItem copy(QUuid::createUuid(), ClipboardType::text, QDateTime::currentDateTimeUtc(),
                             QDateTime::currentDateTimeUtc(), text, std::nullopt, std::nullopt,
                             QStringLiteral("Editor"), std::nullopt, false, false, false, ContentHasher::hash(text));
    removal.click = [store, copy, limit] {
        store->enforceRetention(7 * 24);
        store->add(copy);
        store->enforceLimit(limit);
    };
    const QAbstractItemModel* list = history.historyModel->displayedItems();
    removal.rowsGone = [list, rowsLeft] { return list->rowCount() == rowsLeft; };
    removal.copyListed = [list, id = copy.idString()] {
        return list->rowCount() > kPinned && list->data(list->index(kPinned, 0), ClipboardItemModel::IdRole) == id;
    };
    removal.rowsLeft = rowsLeft;
    removal.goneFiles = goneFiles;
    removal.removed = historySize() + 1 - rowsLeft;
    return removal;
}

void BM_RetentionSweepOfEveryItem(benchmark::State& state)
{
    runRemovals(
        state,
        [](History& history) { return tick(history, 500, kPinned + 1, everyImage(history, true)); },
        8 * 24 * 3600, false);
}

void BM_LimitLoweredTo500(benchmark::State& state)
{
    runRemovals(
        state,
        [](History& history) {
            // The newest 499 stay with the copy: every image below them goes.
            QStringList gone;
            const QList<ClipboardItem>& items = history.store->items();
            for (qsizetype row = 499; row < items.size(); ++row) {
                if (items.at(row).imagePath && !items.at(row).isPinned)
                    gone.append(*items.at(row).imagePath);
            }
            return tick(history, 500, 500, gone);
        },
        0, false);
}

} // namespace

int main(int argc, char** argv)
{
    qunsetenv("DISPLAY");
    const bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    const int runs = bench::smokeMode() ? 1 : 3;
    for (const auto& [name, function] :
         std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"HistorySelectAllThenDelete", BM_HistorySelectAllThenDelete},
             {"HistoryClearAll", BM_HistoryClearAll},
             {"PrivacyPaneClearHistory", BM_PrivacyPaneClearHistory},
             {"FavoritesDeleteEveryStarred", BM_FavoritesDeleteEveryStarred},
             {"ImagesDeleteEveryImage", BM_ImagesDeleteEveryImage},
             {"RetentionSweepOfEveryItem", BM_RetentionSweepOfEveryItem},
             {"LimitLoweredTo500", BM_LimitLoweredTo500}}) {
        benchmark::RegisterBenchmark(name, function)->Iterations(runs)->Unit(benchmark::kMillisecond);
    }
    return bench::run(argc, argv);
}
