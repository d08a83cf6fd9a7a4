// The images tab opened over a history of 2,000 copied images (200 with PASTRELO_BENCH_SMOKE=1):
// the time from building the tab's view to its first frame on screen (and, of that, the time
// the view takes to build, and the main thread's own time until then, which a busy machine does
// not inflate), and to the moment every thumbnail in view has been decoded. The images are real small PNG files in the media folder
// of a private temporary root, their rows written and read back through the repository. Each
// lap starts with cold thumbnail and image caches. Offscreen by default; run under
// scripts/with-test-display.sh with QT_QPA_PLATFORM=xcb for the figures of a real X server.
#include "BenchMain.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Storage/FileStorage.h"
#include "Features/ClipboardHistory/ThumbnailView.h"
#include "Features/QmlModule.h"
#include "Repositories/ClipboardRepository.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace pastrelo;

namespace {

qsizetype imageCount() { return bench::smokeMode() ? 200 : 2'000; }

// A screenshot-like picture, different for each n.
QImage picture(qsizetype n)
{
    QImage image(240 + static_cast<int>(n % 5) * 40, 150, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(static_cast<int>(n * 37 % 360), 160, 230));
    QPainter painter(&image);
    painter.fillRect(20, 20, image.width() / 2, 30, Qt::white);
    painter.fillRect(20, 70, image.width() - 40, 60, QColor::fromHsv(static_cast<int>(n * 53 % 360), 120, 120));
    return image;
}

struct Fixture {
    std::unique_ptr<ClipboardStore> store;

    Fixture()
    {
        QElapsedTimer timer;
        timer.start();
        DatabaseManager& database = DatabaseManager::shared();
        database.open();
        DatabaseMigration::migrate(database.db());
        QList<ClipboardItem> items;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype n = 0; n < imageCount(); ++n) {
            const QImage image = picture(n);
            const std::optional<QString> path = FileStorage::saveImage(image);
            if (!path)
                qFatal("cannot save the fixture's images");
            const QDateTime created = now.addSecs(n - imageCount());
            items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::image, created, created, std::nullopt, path,
                                       std::nullopt, n % 3 ? QStringLiteral("Browser") : QStringLiteral("Screenshot"),
                                       std::nullopt, false, false, false, ContentHasher::hash(QByteArray::number(n))));
        }
        ClipboardRepository(database.db()).insertAll(items);
        store = std::make_unique<ClipboardStore>(ClipboardRepository(database.db()));
        std::printf("fixture: %d image items in the store, written in %.2f s\n", store->count(),
                    timer.elapsed() / 1000.0);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The thumbnails of the cards on screen (not those the grid keeps ready beyond its edge).
std::vector<ThumbnailView*> thumbnailsInView(QQuickItem* item, const QRectF& viewport)
{
    std::vector<ThumbnailView*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* node) {
        if (!node->isVisible())
            return;
        if (auto* thumbnail = qobject_cast<ThumbnailView*>(node)) {
            if (thumbnail->mapRectToScene(thumbnail->boundingRect()).intersects(viewport))
                found.push_back(thumbnail);
        }
        for (QQuickItem* child : node->childItems())
            walk(child);
    };
    walk(item);
    return found;
}

double mainThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ImagesTabToFirstFrame(benchmark::State& state)
{
    ClipboardStore& store = *fixture().store;
    QQmlEngine engine;
    QmlModule::install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Pastrelo/Features/Images/ImagesView.qml")));
    if (component.isError())
        qFatal("images view: %s", qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(420, 500); // the panel below its tab band
    window.show();
    QElapsedTimer clock;
    std::atomic<qint64> swappedAt{-1};
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            qint64 unset = -1;
            if (swappedAt.compare_exchange_strong(unset, clock.nsecsElapsed()))
                QMetaObject::invokeMethod(&window, [] {}, Qt::QueuedConnection); // wakes the main thread
        },
        Qt::DirectConnection);
    // Waits without spinning, so the main thread's own time is what the tab costs it.
    QTimer wakeUp;
    wakeUp.start(20);
    const auto waitUntil = [](const std::function<bool()>& done, const QDeadlineTimer& deadline) {
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    const auto spin = [&](int ms) { waitUntil([] { return false; }, QDeadlineTimer(ms)); };
    spin(300);

    std::vector<double> toBuilt, toFrame, mainThreadToFrame, toThumbnails;
    int shownThumbnails = 0;
    for (auto _ : state) {
        ThumbnailView::clearCache();
        FileStorage::resetForTesting();
        swappedAt = -1;
        const double cpuAtStart = mainThreadMilliseconds();
        clock.start();
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue(&store)}})));
        if (!view)
            qFatal("images view: %s", qPrintable(component.errorString()));
        view->setSize(QSizeF(window.width(), window.height()));
        view->setParentItem(window.contentItem());
        toBuilt.push_back(double(clock.nsecsElapsed()) / 1e6);
        const QDeadlineTimer deadline(5000);
        waitUntil([&] { return swappedAt.load() >= 0; }, deadline);
        mainThreadToFrame.push_back(mainThreadMilliseconds() - cpuAtStart);
        const double frameMs = swappedAt.load() < 0 ? 5000.0 : double(swappedAt.load()) / 1e6;
        toFrame.push_back(frameMs);
        state.SetIterationTime(frameMs / 1000.0);

        // Then the thumbnails fill in, decoded off the main thread.
        const QRectF viewport(0, 0, window.width(), window.height());
        std::vector<ThumbnailView*> thumbnails;
        waitUntil(
            [&] {
                thumbnails = thumbnailsInView(view.get(), viewport);
                return !thumbnails.empty() && std::all_of(thumbnails.begin(), thumbnails.end(), [](ThumbnailView* t) {
                           return t->isReady() || t->failed();
                       });
            },
            deadline);
        toThumbnails.push_back(double(clock.nsecsElapsed()) / 1e6);
        shownThumbnails = static_cast<int>(thumbnails.size());
        view.reset();
        spin(100);
    }
    state.counters["built_ms"] = median(toBuilt);
    state.counters["median_ms"] = median(toFrame);
    state.counters["main_cpu_ms"] = median(mainThreadToFrame);
    std::sort(toFrame.begin(), toFrame.end());
    state.counters["p90_ms"] = toFrame[static_cast<std::size_t>(0.9 * double(toFrame.size() - 1))];
    state.counters["thumbnails_ms"] = median(toThumbnails);
    state.counters["thumbnails"] = shownThumbnails;
    state.counters["items"] = store.count();
}
BENCHMARK(BM_ImagesTabToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 3 : 30);

} // namespace

int main(int argc, char** argv)
{
    bench::PrivateRoot root;
    if (!root.isValid())
        return 2;
    return bench::run(argc, argv);
}
