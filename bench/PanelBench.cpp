// What opening the panel by hot key costs once it exists: settings read, size check,
// placement, the will-open announcement, showing and focusing; and hiding it again. Then, with a
// full history (100,000 items; 2,000 in smoke mode): the time from the open-panel notification
// to the panel's first frame on screen and to the first frame that shows the history's cards,
// a keystroke in the search field to the frame that shows its result, and the frame time while
// the list scrolls. Private settings and history in a temporary folder. Offscreen by default;
// run under scripts/with-test-display.sh with QT_QPA_PLATFORM=xcb for the figures of a real X
// server.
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
#include <QQuickItem>
#include <QTest>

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
int iterations(int full) { return bench::smokeMode() ? 3 : full; }

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
double percentile90(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(0.9 * double(values.size() - 1))];
}

void waitFor(int milliseconds)
{
    QDeadlineTimer settle(milliseconds);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename Predicate>
bool waitUntil(Predicate predicate, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The history list's cards that lie in its viewport and are drawn.
int cardsInView(const QQuickItem* list)
{
    if (!list || !list->isVisible())
        return 0;
    const auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    if (!content)
        return 0;
    const qreal top = list->property("contentY").toReal();
    const qreal bottom = top + list->height();
    int cards = 0;
    const QList<QQuickItem*> children = content->childItems();
    for (const QQuickItem* child : children) {
        if (child->objectName().startsWith(QLatin1String("historyCard_")) && child->isVisible()
            && child->opacity() > 0 && child->y() + child->height() > top && child->y() < bottom)
            ++cards;
    }
    return cards;
}

// The history list's cards, made or kept for reuse.
QSet<const QQuickItem*> cardsOf(const QQuickItem* list)
{
    QSet<const QQuickItem*> cards;
    const auto* content = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
    if (!content)
        return cards;
    const QList<QQuickItem*> children = content->childItems();
    for (const QQuickItem* child : children) {
        if (child->objectName().startsWith(QLatin1String("historyCard_")))
            cards.insert(child);
    }
    return cards;
}

// Whether each frame the panel renders shows the history's cards, and when the frames reach
// the screen. What a frame shows is decided on the GUI thread just before it is synchronised;
// the render thread then synchronises, renders and swaps the frames one after the other.
class FrameProbe {
public:
    explicit FrameProbe(QQuickWindow* window)
        : m_window(window)
    {
        m_connections = {
            QObject::connect(window, &QQuickWindow::afterAnimating, window, [this] { m_pendingShows = frameShowsCards(); },
                             Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                             [this] {
                                 m_syncedShows = m_pendingShows.load();
                                 m_syncedAfterArm = m_armed.load();
                             },
                             Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { onSwapped(); }, Qt::DirectConnection),
        };
    }
    ~FrameProbe()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }

    // From now on, frames count; times are measured from here.
    void arm()
    {
        m_firstSwap = -1;
        m_firstSwapWithCards = -1;
        m_clock.start();
        m_armed = true;
    }
    void disarm() { m_armed = false; }
    qint64 nsecsSinceArm() const { return m_clock.nsecsElapsed(); }
    // First frame synchronised after arm() on screen, nanoseconds after arm(); -1 before.
    qint64 firstSwap() const { return m_firstSwap; }
    qint64 firstSwapWithCards() const { return m_firstSwapWithCards; }
    // Frames on screen since the probe was made.
    int swaps() const { return m_swaps; }
    qint64 lastSwap() const { return m_lastSwap; }

    void watchList(QQuickItem* body, QQuickItem* list)
    {
        m_body = body;
        m_list = list;
    }

private:
    bool frameShowsCards() const
    {
        return m_body && m_body->isVisible() && m_body->opacity() > 0 && cardsInView(m_list) > 0;
    }
    void onSwapped()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_lastSwap = now;
        ++m_swaps;
        if (!m_syncedAfterArm)
            return;
        qint64 unset = -1;
        m_firstSwap.compare_exchange_strong(unset, now);
        unset = -1;
        if (m_syncedShows)
            m_firstSwapWithCards.compare_exchange_strong(unset, now);
    }

    QQuickWindow* m_window;
    QQuickItem* m_body = nullptr;
    QQuickItem* m_list = nullptr;
    QElapsedTimer m_clock;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_pendingShows{false};
    bool m_syncedShows = false;
    bool m_syncedAfterArm = false;
    std::atomic<qint64> m_firstSwap{-1};
    std::atomic<qint64> m_firstSwapWithCards{-1};
    std::atomic<qint64> m_lastSwap{-1};
    std::atomic<int> m_swaps{0};
    QList<QMetaObject::Connection> m_connections;
};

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

// From "com.pastrelo.hotkeyFired" to the first frame of the shown panel that shows the history's
// cards (median_ms). The entrance starts fully transparent, so the very first frame shows
// nothing; it is reported apart (first_frame_ms), with when the shell has shown the window (the
// post returns) and how many cards the measured frame held.
void BM_HotKeyToListOnScreen(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    ClipboardPanel* panel = shell.ensureMainWindowCreated();
    FrameProbe probe(panel);
    std::vector<double> toCards, toFirst, toShown, cards;
    for (auto _ : state) {
        shell.closeMainWindow();
        waitFor(200); // let the server unmap it and the renderer go quiet
        probe.watchList(findItem(panel->contentItem(), QStringLiteral("panelBody")),
                        findItem(panel->contentItem(), QStringLiteral("historyList")));
        probe.arm();
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
        toShown.push_back(double(probe.nsecsSinceArm()) / 1e6);
        waitUntil([&] { return probe.firstSwapWithCards() >= 0; });
        probe.disarm();
        const double ms = probe.firstSwapWithCards() < 0 ? 5000.0 : double(probe.firstSwapWithCards()) / 1e6;
        toCards.push_back(ms);
        toFirst.push_back(double(probe.firstSwap()) / 1e6);
        cards.push_back(cardsInView(findItem(panel->contentItem(), QStringLiteral("historyList"))));
        state.SetIterationTime(ms / 1000.0);
    }
    shell.closeMainWindow();
    if (median(cards) == 0)
        state.SkipWithError("the panel showed no cards");
    state.counters["median_ms"] = median(toCards);
    state.counters["p90_ms"] = percentile90(toCards);
    state.counters["first_frame_ms"] = median(toFirst);
    state.counters["shown_ms"] = median(toShown);
    state.counters["cards"] = median(cards);
    state.counters["items"] = shell.clipboardStore().count();
    state.counters["cpu_drawn"] = panel->property("drawsOnCpu").toBool();
}
BENCHMARK(BM_HotKeyToListOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations(30));

// The panel opened by its hot key, in front, typing into its search field, the entrance over.
ClipboardPanel* openForTyping(AppDelegate& shell)
{
    ClipboardPanel* panel = shell.ensureMainWindowCreated();
    shell.closeMainWindow();
    waitFor(100);
    NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
    QQuickItem* input = findItem(panel->contentItem(), QStringLiteral("searchInput"));
    if (!input || !waitUntil([&] { return panel->isActive(); }))
        return nullptr;
    waitFor(400);
    // As the user would: a click in the field.
    if (!input->hasActiveFocus()) {
        const QPointF centre = input->mapToScene(QPointF(input->width() / 2, input->height() / 2));
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    if (!waitUntil([&] { return input->hasActiveFocus(); }, 2000))
        return nullptr;
    return panel;
}

// From a key pressed in the search field to the frame that shows the list it leaves. The keys
// type and erase words, so the list narrows to a few items and widens again to all of them.
void BM_SearchKeystrokeToFrame(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    ClipboardPanel* panel = openForTyping(shell);
    if (!panel) {
        state.SkipWithError("the search field did not take the keys");
        return;
    }
    QQuickItem* input = findItem(panel->contentItem(), QStringLiteral("searchInput"));
    QQuickItem* list = findItem(panel->contentItem(), QStringLiteral("historyList"));
    // A backspace is '\b'.
    const QString keys = QStringLiteral("rep\b\b\b#42\b\b\bfrid\b\b\b\b");
    FrameProbe probe(panel);
    std::vector<double> samples, handled, made;
    double fewest = historySize();
    double most = 0;
    QString expected;
    qsizetype step = 0;
    for (auto _ : state) {
        const QChar key = keys.at(step++ % keys.size());
        waitFor(30); // no frame in flight
        const QSet<const QQuickItem*> cardsBefore = cardsOf(list);
        probe.arm();
        if (key == QLatin1Char('\b')) {
            QTest::keyClick(panel, Qt::Key_Backspace);
            expected.chop(1);
        } else {
            QTest::keyClick(panel, key.toLatin1());
            expected += key;
        }
        handled.push_back(double(probe.nsecsSinceArm()) / 1e6);
        waitUntil([&] { return probe.firstSwap() >= 0; });
        probe.disarm();
        const double ms = probe.firstSwap() < 0 ? 5000.0 : double(probe.firstSwap()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (input->property("text").toString() != expected) {
            state.SkipWithError("the search field did not take a key");
            break;
        }
        made.push_back(double((cardsOf(list) - cardsBefore).size()));
        const double rows = list ? list->property("count").toDouble() : 0;
        fewest = std::min(fewest, rows);
        most = std::max(most, rows);
    }
    // What the panel shows at the next opening.
    while (!input->property("text").toString().isEmpty())
        QTest::keyClick(panel, Qt::Key_Backspace);
    shell.closeMainWindow();
    state.counters["median_ms"] = median(samples);
    state.counters["p90_ms"] = percentile90(samples);
    state.counters["handled_ms"] = median(handled);
    state.counters["cards_made"] = median(made);
    state.counters["fewest_rows"] = fewest;
    state.counters["most_rows"] = most;
}
BENCHMARK(BM_SearchKeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations(64));

// Scrolling the list down a few hundred cards, a step at each frame as fast as frames come:
// the time between frames on screen (median_ms) and from a step to its frame (step_ms).
void BM_ScrollFrameTime(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    ClipboardPanel* panel = openForTyping(shell);
    QQuickItem* list = panel ? findItem(panel->contentItem(), QStringLiteral("historyList")) : nullptr;
    if (!list) {
        state.SkipWithError("no history list on screen");
        return;
    }
    const int rows = bench::smokeMode() ? 30 : 300;
    constexpr double stepPixels = 40; // about a fast wheel's pace at 60 frames a second
    std::vector<double> intervals, steps;
    double cardsCreated = 0;
    for (auto _ : state) {
        list->setProperty("contentY", list->property("originY").toReal() - list->property("topMargin").toReal());
        waitFor(100);
        const QQuickItem* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        double pitch = 78; // a card and the space after it
        for (const QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("historyCard_")))
                pitch = std::max(pitch, child->height() + list->property("spacing").toReal());
        }
        const double distance = rows * pitch;
        const qsizetype childrenBefore = content->childItems().size();
        FrameProbe probe(panel);
        probe.arm();
        qint64 previous = -1;
        for (double moved = stepPixels; moved <= distance; moved += stepPixels) {
            const int swapsBefore = probe.swaps();
            const qint64 at = probe.nsecsSinceArm();
            list->setProperty("contentY", list->property("contentY").toReal() + stepPixels);
            if (!waitUntil([&] { return probe.swaps() > swapsBefore; }))
                break;
            const qint64 swapped = probe.lastSwap();
            steps.push_back(double(swapped - at) / 1e6);
            if (previous >= 0)
                intervals.push_back(double(swapped - previous) / 1e6);
            previous = swapped;
        }
        probe.disarm();
        cardsCreated = std::max<double>(cardsCreated, double(content->childItems().size() - childrenBefore));
        state.SetIterationTime(double(previous) / 1e9);
    }
    list->setProperty("contentY", list->property("originY").toReal() - list->property("topMargin").toReal());
    shell.closeMainWindow();
    state.counters["median_ms"] = median(intervals);
    state.counters["p90_ms"] = percentile90(intervals);
    state.counters["step_ms"] = median(steps);
    state.counters["frames"] = double(intervals.size());
    state.counters["items_made"] = cardsCreated;
}
BENCHMARK(BM_ScrollFrameTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 3);

} // namespace

int main(int argc, char** argv)
{
    // "--write-history": only writes the history and the finished onboarding into the XDG
    // folders of the environment, for a run of the real program (scripts/measure-memory.sh).
    if (argc == 2 && qstrcmp(argv[1], "--write-history") == 0) {
        QCoreApplication app(argc, argv);
        UserDefaults defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Pastrelo/defaults.json"));
        if (!defaults.setBoolean(AppDelegate::hasCompletedOnboardingKey, true))
            return 2;
        createHistory();
        return 0;
    }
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
