// The GIF views' logic: sizes, the link's cache-first load, and a player that decodes only
// while it is seen.
#include "Features/GIF/GifPlayer.h"
#include "Features/GIF/GifSource.h"
#include "Features/GIF/GifThumbnail.h"
#include "Features/GIF/GifURLThumbnailModel.h"
#include "Features/QmlModule.h"

#include "support/GifFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// A loader the test answers by hand; it records every request.
class FakeSource : public GifSource {
public:
    std::map<QString, QByteArray> cache;
    QStringList cacheLookups;
    QStringList loads;
    std::vector<std::pair<QString, Completion>> waiting;

    std::optional<QByteArray> cachedData(const QString& link) override
    {
        cacheLookups.append(link);
        auto found = cache.find(link);
        return found == cache.end() ? std::nullopt : std::optional(found->second);
    }
    void loadGif(const QString& link, Completion completion) override
    {
        loads.append(link);
        waiting.emplace_back(link, std::move(completion));
    }
    void finish(const std::optional<QByteArray>& bytes)
    {
        auto [link, completion] = std::move(waiting.front());
        waiting.erase(waiting.begin());
        completion(bytes);
    }
};

const QString kLink = QStringLiteral("https://media.example.org/cat.gif");

// A few bytes that declare a 60000 x 60000 canvas, screen and frame alike.
QByteArray hugeCanvasGif()
{
    QByteArray gif = makeGif({2, 2}, {Qt::red});
    const qsizetype descriptor = gif.indexOf('\x2c', 13 + 12 + 19);
    for (qsizetype at : {qsizetype(6), qsizetype(8), descriptor + 5, descriptor + 7}) {
        gif[at] = static_cast<char>(0x60);
        gif[at + 1] = static_cast<char>(0xea);
    }
    return gif;
}

} // namespace

TEST(GifThumbnailSize, WidthFollowsTheImageBetweenBounds)
{
    struct Case {
        QSize image;
        double width;
    };
    const Case cases[] = {
        {{400, 100}, 220}, {{10, 100}, 30}, {{200, 100}, 200}, {{133, 100}, 133}, {{0, 0}, 133}, {{50, 0}, 133},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GifThumbnail::width(GifThumbnail::ratio(c.image), 100), c.width)
            << c.image.width() << "x" << c.image.height();
    EXPECT_DOUBLE_EQ(GifThumbnail::placeholderWidth(100), 133);
    EXPECT_DOUBLE_EQ(GifThumbnail::placeholderWidth(50), 66.5);
}

TEST(GifThumbnailSize, ProportionsComeFromTheHeaderAlone)
{
    EXPECT_EQ(GifThumbnail::headerSize(makeGif({400, 100}, {Qt::red})), QSize(400, 100));
    EXPECT_FALSE(GifThumbnail::headerSize(QByteArray("<html>not a gif</html>")).isValid());
    // A header may declare a canvas whose frames alone would take gigabytes: never decoded.
    const QByteArray huge = hugeCanvasGif();
    EXPECT_EQ(GifThumbnail::headerSize(huge), QSize(60000, 60000));
    EXPECT_FALSE(GifThumbnail::isDecodable({60000, 60000}));
    EXPECT_TRUE(GifThumbnail::isDecodable({400, 100}));
}

TEST(GifURLThumbnail, ACachedGifShowsAtOnce)
{
    FakeSource source;
    source.cache[kLink] = makeGif({20, 10}, {Qt::red});
    GifURLThumbnailModel model(&source);
    model.setUrlString(kLink);
    EXPECT_TRUE(source.cacheLookups.isEmpty()) << "nothing asked before the view appears";
    model.setActive(true);
    EXPECT_TRUE(model.hasData());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.gifData(), source.cache[kLink]);
    EXPECT_TRUE(source.loads.isEmpty());
    // Appearing again loads nothing more.
    model.setActive(false);
    model.setActive(true);
    EXPECT_EQ(source.cacheLookups.size(), 1);
}

TEST(GifURLThumbnail, DownloadThenFailureThenRetryWithoutSpinner)
{
    FakeSource source;
    GifURLThumbnailModel model(&source);
    model.setMaxHeight(80);
    EXPECT_DOUBLE_EQ(model.placeholderWidth(), 1.33 * 80);
    model.setUrlString(kLink);
    model.setActive(true);
    EXPECT_EQ(source.loads, QStringList{kLink});
    EXPECT_TRUE(model.isLoading());
    // Appearing again while the download runs asks for no second one.
    model.setActive(false);
    model.setActive(true);
    EXPECT_EQ(source.loads.size(), 1);

    source.finish(std::nullopt);
    EXPECT_TRUE(model.isLoading()) << "the answer lands on the next turn of the event loop";
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_FALSE(model.hasData());

    model.setActive(false);
    model.setActive(true);
    EXPECT_EQ(source.loads.size(), 2);
    EXPECT_FALSE(model.isLoading()) << "the retry keeps the film symbol";
    const QByteArray bytes = makeGif({20, 10}, {Qt::blue});
    source.finish(bytes);
    ASSERT_TRUE(waitUntil([&] { return model.hasData(); }));
    EXPECT_EQ(model.gifData(), bytes);
}

TEST(GifURLThumbnail, AnotherLinkStartsAfreshAndLateAnswersAreDropped)
{
    FakeSource source;
    auto model = std::make_unique<GifURLThumbnailModel>(&source);
    model->setUrlString(kLink);
    model->setActive(true);
    const QString other = QStringLiteral("https://media.example.org/dog.gif");
    model->setUrlString(other);
    EXPECT_EQ(source.loads, (QStringList{kLink, other}));
    EXPECT_TRUE(model->isLoading());
    source.finish(makeGif({20, 10}, {Qt::red})); // the cat, no longer shown
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->hasData());
    EXPECT_TRUE(model->isLoading());

    // A view that has gone takes its answer with it.
    model.reset();
    source.finish(makeGif({20, 10}, {Qt::red}));
    QCoreApplication::processEvents();
}

TEST(GifURLThumbnail, TheSharedSourceIsTheLoaderUnlessReplaced)
{
    FakeSource source;
    GifSource::setSharedForTesting(&source);
    GifURLThumbnailModel model;
    model.setUrlString(kLink);
    model.setActive(true);
    GifSource::setSharedForTesting(nullptr);
    EXPECT_EQ(source.loads, QStringList{kLink});
}

namespace {

// A player in a window of its own, rendered offscreen.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlModule::install(*view.engine());
        const QString path = makeTempDir(QStringLiteral("gif")) + QStringLiteral("/Host.qml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Pastrelo\n"
                   "Rectangle { width: 300; height: 120; color: \"white\"\n"
                   "  GifPlayer { objectName: \"player\"; x: 10; y: 10; width: implicitWidth; height: implicitHeight; maxHeight: 100 }\n"
                   "}\n");
        file.close();
        view.setSource(QUrl::fromLocalFile(path));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        player = view.rootObject()->findChild<GifPlayer*>(QStringLiteral("player"));
        ASSERT_NE(player, nullptr);
    }

    QColor pixel(QPoint at)
    {
        return view.grabWindow().pixelColor(at);
    }

    QQuickView view;
    GifPlayer* player = nullptr;
};

} // namespace

TEST_F(PlayerTest, PlaysOnlyWhileSeenAndKeepsGoingOverTheSameBytes)
{
    const QByteArray gif = makeGif({200, 100}, {Qt::red, Qt::blue, Qt::green}, 2);
    player->setGifData(gif);
    ASSERT_TRUE(waitUntil([&] { return player->hasFrame(); })) << "the first frame is there before playing";
    EXPECT_DOUBLE_EQ(player->implicitWidth(), 200);
    EXPECT_FALSE(player->isRunning()) << "no window shown yet";

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(player->isRunning());
    const int start = player->frameNumber();
    ASSERT_TRUE(waitUntil([&] { return player->frameNumber() != start; }));

    // The same bytes again: the animation goes on where it was.
    QSignalSpy source(player, &GifPlayer::sourceChanged);
    player->setGifData(QByteArray(gif));
    EXPECT_EQ(source.count(), 0);
    EXPECT_TRUE(player->isRunning());

    player->setVisible(false);
    EXPECT_FALSE(player->isRunning());
    const int hidden = player->frameNumber();
    QTest::qWait(150);
    EXPECT_EQ(player->frameNumber(), hidden) << "nothing decodes while hidden";
    player->setVisible(true);
    EXPECT_TRUE(player->isRunning());
    player->setPlaying(false);
    EXPECT_FALSE(player->isRunning());
    player->setPlaying(true);
    view.hide();
    EXPECT_FALSE(player->isRunning()) << "a hidden panel decodes nothing";
}

TEST_F(PlayerTest, DrawsTheFrameFittedAndRounded)
{
    player->setGifData(makeGif({400, 100}, {Qt::red}));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return player->hasFrame(); }));
    EXPECT_DOUBLE_EQ(player->width(), 220);
    // 400 x 100 fitted into 220 x 100: 220 x 55, centred vertically.
    const QImage frame = view.grabWindow();
    auto at = [&](int x, int y) { return frame.pixelColor(10 + x, 10 + y); };
    EXPECT_EQ(at(110, 50), QColor(Qt::red));
    EXPECT_EQ(at(110, 30), QColor(Qt::red));
    EXPECT_EQ(at(110, 15), QColor(Qt::white)) << "above the fitted frame";
    EXPECT_EQ(at(110, 85), QColor(Qt::white));

    // A frame that fills the player shows its rounded corners.
    player->setGifData(makeGif({200, 100}, {Qt::red}));
    ASSERT_TRUE(waitUntil([&] { return player->hasFrame(); }));
    const QImage filled = view.grabWindow();
    EXPECT_EQ(filled.pixelColor(10 + 100, 10 + 50), QColor(Qt::red));
    EXPECT_EQ(filled.pixelColor(10, 10), QColor(Qt::white)) << "corner clipped";
    EXPECT_EQ(filled.pixelColor(10 + 199, 10 + 99), QColor(Qt::white)) << "corner clipped";
    EXPECT_EQ(filled.pixelColor(10 + 6, 10 + 6), QColor(Qt::red));

    // Another GIF (the card shows another item): it is shown at once, at its own width.
    player->setGifData(makeGif({10, 100}, {Qt::blue}));
    EXPECT_DOUBLE_EQ(player->implicitWidth(), 30);
    // Bytes that are no image: nothing drawn, the fallback width.
    player->setGifData(QByteArray("not a gif"));
    EXPECT_FALSE(player->hasFrame());
    EXPECT_DOUBLE_EQ(player->implicitWidth(), 133);
}

TEST_F(PlayerTest, PlaysAFileAndNothingOfAHugeCanvas)
{
    const QString path = makeTempDir(QStringLiteral("gif")) + QStringLiteral("/a.gif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makeGif({50, 100}, {Qt::red, Qt::blue}));
    file.close();
    player->setFilePath(path);
    ASSERT_TRUE(waitUntil([&] { return player->hasFrame(); }));
    EXPECT_DOUBLE_EQ(player->implicitWidth(), 50);

    const QByteArray huge = hugeCanvasGif();
    player->setFilePath({});
    player->setGifData(huge);
    EXPECT_FALSE(player->hasFrame());
    EXPECT_DOUBLE_EQ(player->implicitWidth(), 100) << "a square canvas: as wide as high";
}

// Many frames together past the bound: decoding stops there and the frames decoded loop on.
TEST_F(PlayerTest, StopsDecodingAtTheTotalBoundAndPlaysWhatItHas)
{
    QList<QColor> frames;
    for (int n = 0; n < 40; ++n)
        frames.append(QList<QColor>{Qt::red, Qt::blue, Qt::green, Qt::yellow}.at(n % 4));
    const QByteArray gif = makeGif({64, 64}, frames, 2);
    player->setDecodeLimits(10 * 64 * 64, GifPlayer::maxKeptPixels);
    player->setGifData(gif);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return player->playsKeptFrames(); }));
    EXPECT_EQ(player->decodedFrameCount(), 10);

    // It goes on playing, over the ten it has, without decoding one more.
    QSet<int> seen;
    ASSERT_TRUE(waitUntil([&] {
        seen.insert(player->frameNumber());
        return seen.size() == 10;
    }));
    EXPECT_EQ(player->decodedFrameCount(), 10);
    EXPECT_LT(*std::max_element(seen.cbegin(), seen.cend()), 10);
    EXPECT_EQ(pixel({10 + 32, 10 + 32}).alpha(), 255);
    player->setVisible(false);
    EXPECT_FALSE(player->isRunning());
    const int hidden = player->frameNumber();
    QTest::qWait(100);
    EXPECT_EQ(player->frameNumber(), hidden);

    // Within the bound every frame is decoded once and the loop plays them all, over and over.
    player->setVisible(true);
    player->setDecodeLimits(GifPlayer::maxDecodedPixels, GifPlayer::maxKeptPixels);
    player->setGifData(makeGif({64, 64}, frames.mid(0, 12), 2));
    int laps = 0;
    int last = 0;
    ASSERT_TRUE(waitUntil([&] {
        const int now = player->frameNumber();
        laps += now < last ? 1 : 0;
        last = now;
        return laps >= 2;
    }));
    EXPECT_EQ(player->decodedFrameCount(), 12);
    EXPECT_FALSE(player->playsKeptFrames());

    // Frames that take longer than the budget: the first stands still.
    player->setDecodeLimits(GifPlayer::maxDecodedPixels, GifPlayer::maxKeptPixels, -1);
    player->setGifData(makeGif({64, 64}, frames.mid(0, 8), 2));
    ASSERT_TRUE(waitUntil([&] { return player->hasFrame(); }));
    EXPECT_TRUE(player->showsFirstFrameOnly());
    QTest::qWait(60);
    EXPECT_EQ(player->frameNumber(), 0);
    EXPECT_EQ(pixel({10 + 32, 10 + 32}), QColor(Qt::red));
}

// A stored GIF is read by what it holds, off the main thread: an SVG under its name is not
// drawn (nor the file it names opened), and a FIFO in its place keeps nothing waiting.
TEST_F(PlayerTest, PlaysOnlyAGifFileAndNeverWaitsOnOne)
{
    const QString folder = makeTempDir(QStringLiteral("gif"));
    const QString named = folder + QStringLiteral("/Фото “named”.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(named, "PNG"));
    const QString svg = folder + QStringLiteral("/drawing.gif");
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
               "height=\"30\"><image width=\"40\" height=\"30\" xlink:href=\""
               + QUrl::fromLocalFile(named).toEncoded() + "\"/></svg>");
    file.close();
    const QString fifo = folder + QStringLiteral("/anim.gif");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const QString& path : {svg, fifo}) {
        SCOPED_TRACE(path.toStdString());
        QSignalSpy changed(player, &GifPlayer::frameChanged);
        player->setFilePath(path);
        // Once as it starts, once as its decoding ends.
        ASSERT_TRUE(waitUntil([&] { return changed.count() >= 2; }));
        EXPECT_FALSE(player->hasFrame());
        EXPECT_EQ(player->decodedFrameCount(), 0);
        EXPECT_EQ(pixel({10 + 20, 10 + 15}), QColor(Qt::white));
    }
}
