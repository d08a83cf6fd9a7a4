// What opening the panel by hot key costs once it exists: settings read, size check,
// placement, the will-open announcement, showing and focusing; and hiding it again. Then the
// time from the open-panel notification to the panel's first frame on screen, with a full
// history (100,000 items; 2,000 in smoke mode). Private settings and history in a temporary
// folder. Offscreen by default; run under scripts/with-test-display.sh with QT_QPA_PLATFORM=xcb
// for the figures of a real X server.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "App/AppDelegate.h"
#include "App/ClipboardPanel.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Repositories/ClipboardRepository.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace pastrelo;

namespace {

std::unique_ptr<AppDelegate> g_delegate;

qsizetype historySize() { return bench::smokeMode() ? 2'000 : 100'000; }

// The history is in the database before the program starts, as after a long use.
void createHistory()
{
    DatabaseManager::shared().open();
    DatabaseMigration::migrate(DatabaseManager::shared().db());
    QElapsedTimer timer;
    timer.start();
    QList<ClipboardItem> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < historySize(); ++i) {
        const QString text = bench::sampleText(i);
        const QDateTime created = now.addSecs(i - historySize());
        items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, created, created, text, std::nullopt,
                                   std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false,
                                   false, false, ContentHasher::hash(text)));
    }
    ClipboardRepository(DatabaseManager::shared().db()).insertAll(items);
    std::printf("fixture: %lld items written in %.2f s\n", static_cast<long long>(historySize()), timer.elapsed() / 1000.0);
}

// Launched once, as at start-up: history loaded, hot-key observer in place, panel built.
AppDelegate& delegate()
{
    if (!g_delegate) {
        createHistory();
        g_delegate = std::make_unique<AppDelegate>();
        g_delegate->setCursorPositionProvider([] { return QPoint(40, 30); });
        g_delegate->setFrontmostApplicationProvider([] { return std::nullopt; });
        g_delegate->applicationDidFinishLaunching();
        std::printf("fixture: %d items in the store\n", g_delegate->clipboardStore().count());
        g_delegate->closeMainWindow();
    }
    return *g_delegate;
}

void BM_OpenAndHidePanel(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    for (auto _ : state) {
        shell.openMainWindow();
        shell.closeMainWindow();
    }
}
BENCHMARK(BM_OpenAndHidePanel);

void BM_HotKeyToggleTwice(benchmark::State& state)
{
    delegate();
    for (auto _ : state) {
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired); // opens
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired); // hides
    }
}
BENCHMARK(BM_HotKeyToggleTwice);

// From "com.pastrelo.hotkeyFired" to the first frame of the shown panel swapped to the screen
// (the entrance animation then runs on; its later frames are not counted). Also reported: when
// the shell has shown the window (the post returns) and when the frame's rendering begins.
void BM_HotKeyToFirstFrame(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    ClipboardPanel* panel = shell.ensureMainWindowCreated();
    QElapsedTimer clock;
    std::atomic<qint64> renderingAt{-1};
    std::atomic<qint64> swappedAt{-1};
    // Both may come from the render thread: note the first time of each.
    const auto first = [&clock](std::atomic<qint64>& at) {
        qint64 unset = -1;
        at.compare_exchange_strong(unset, clock.nsecsElapsed());
    };
    const QMetaObject::Connection rendering = QObject::connect(
        panel, &QQuickWindow::beforeRendering, panel, [&] { first(renderingAt); }, Qt::DirectConnection);
    const QMetaObject::Connection swapped = QObject::connect(
        panel, &QQuickWindow::frameSwapped, panel, [&] { first(swappedAt); }, Qt::DirectConnection);
    std::vector<double> toFrame, toShown, toRendering;
    for (auto _ : state) {
        shell.closeMainWindow();
        QDeadlineTimer settle(200); // let the server unmap it and the renderer go quiet
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        renderingAt = -1;
        swappedAt = -1;
        clock.start();
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
        toShown.push_back(double(clock.nsecsElapsed()) / 1e6);
        QDeadlineTimer deadline(5000);
        while (swappedAt.load() < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double ms = swappedAt.load() < 0 ? 5000.0 : double(swappedAt.load()) / 1e6;
        toFrame.push_back(ms);
        toRendering.push_back(double(renderingAt.load()) / 1e6);
        state.SetIterationTime(ms / 1000.0);
    }
    QObject::disconnect(rendering);
    QObject::disconnect(swapped);
    shell.closeMainWindow();
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["median_ms"] = median(toFrame);
    state.counters["shown_ms"] = median(toShown);
    state.counters["rendering_ms"] = median(toRendering);
    std::sort(toFrame.begin(), toFrame.end());
    state.counters["p90_ms"] = toFrame[static_cast<size_t>(0.9 * double(toFrame.size() - 1))];
    state.counters["items"] = shell.clipboardStore().count();
}
BENCHMARK(BM_HotKeyToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot home;
    if (!home.isValid())
        return 2;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserDefaults::resetStandard(home.path() + QStringLiteral("/config/Pastrelo/defaults.json"));
    // Onboarding done, so launching opens the panel as it does day to day.
    UserDefaults::standard().setBoolean(AppDelegate::hasCompletedOnboardingKey, true);
    const int status = bench::runRegistered(argc, argv);
    g_delegate.reset();
    return status;
}
