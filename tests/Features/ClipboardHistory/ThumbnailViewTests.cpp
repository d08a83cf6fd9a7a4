// Image previews of the cards: proportions and decoding off the main thread (the file is never
// opened on it), the thumbnail cache, and the drawing fitted against the leading edge with round corners.
#include "Features/ClipboardHistory/ThumbnailView.h"
#include "Features/QmlModule.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pastrelo;
using namespace pastrelo::test;

TEST(ThumbnailFit, FittedAgainstTheLeadingEdge)
{
    struct Case {
        QSize image;
        QSizeF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {{400, 100}, {200, 80}, {0, 15, 200, 50}},  // wide: full width, centred vertically
        {{100, 400}, {200, 80}, {0, 0, 20, 80}},    // tall: full height, at the leading edge
        {{10, 10}, {200, 80}, {0, 0, 80, 80}},      // small: scaled up to fit
        {{0, 0}, {200, 80}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailView::fittedRect(c.image, c.frame), c.expected) << c.image.width() << "x" << c.image.height();
}

namespace {

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThumbnailView::clearCache();
        folder = makeTempDir(QStringLiteral("thumb"));
        QmlModule::install(*view.engine());
        const QString host = folder + QStringLiteral("/Host.qml");
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Pastrelo\n"
                   "Rectangle { width: 240; height: 120; color: \"white\"\n"
                   "  property alias path: thumb.path\n"
                   "  ThumbnailView { id: thumb; objectName: \"thumb\"; x: 10; y: 10; width: 200; height: implicitHeight; maxHeight: 80 }\n"
                   "}\n");
        file.close();
        view.setSource(QUrl::fromLocalFile(host));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        thumb = view.rootObject()->findChild<ThumbnailView*>(QStringLiteral("thumb"));
        ASSERT_NE(thumb, nullptr);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QString image(const char* name, QSize size, QColor colour)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        picture.save(path, "PNG");
        return path;
    }

    QString folder;
    QQuickView view;
    ThumbnailView* thumb = nullptr;
};

} // namespace

TEST_F(ThumbnailTest, TakesItsHeightAndDrawsOffTheMainThread)
{
    thumb->setPath(image("tall.png", {100, 400}, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return thumb->isReady(); }));
    EXPECT_DOUBLE_EQ(thumb->height(), 80);
    const QImage frame = view.grabWindow();
    EXPECT_EQ(frame.pixelColor(10 + 10, 10 + 40), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(10 + 30, 10 + 40), QColor(Qt::white)) << "leading edge, not centred";
    EXPECT_EQ(frame.pixelColor(10, 10), QColor(Qt::white)) << "rounded corner";
    EXPECT_EQ(frame.pixelColor(10 + 19, 10), QColor(Qt::white)) << "rounded at its own trailing edge too";
    EXPECT_EQ(frame.pixelColor(10 + 19, 10 + 40), QColor(Qt::red));

    thumb->setPath(image("wide.png", {400, 100}, Qt::blue));
    ASSERT_TRUE(waitUntil([&] { return thumb->isReady(); }));
    EXPECT_DOUBLE_EQ(thumb->height(), 50) << "a wide image at the full width";
    const QImage wide = view.grabWindow();
    EXPECT_EQ(wide.pixelColor(10 + 100, 10 + 25), QColor(Qt::blue));
    EXPECT_EQ(wide.pixelColor(10 + 199, 10 + 49), QColor(Qt::white)) << "rounded corner";
    EXPECT_EQ(wide.pixelColor(10 + 100, 10 + 55), QColor(Qt::white)) << "nothing below the image";
}

TEST_F(ThumbnailTest, AnImageSeenBeforeShowsAtOnce)
{
    const QString path = image("seen.png", {300, 200}, Qt::green);
    thumb->setPath(path);
    ASSERT_TRUE(waitUntil([&] { return thumb->isReady(); }));
    thumb->setPath({});
    thumb->setPath(path);
    EXPECT_TRUE(thumb->isReady()) << "from the thumbnail cache, without a frame of nothing";
    EXPECT_DOUBLE_EQ(thumb->height(), 80);
}

// Gone, no picture, an SVG under a picture's name, or a FIFO in the file's place (which would
// hold the main thread in open() if it were opened there): no room taken, nothing drawn.
TEST_F(ThumbnailTest, AFileThatIsGoneOrNoImageTakesNoRoom)
{
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString fifo = folder + QStringLiteral("/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString paths[] = {
        folder + QStringLiteral("/missing.png"),
        write("junk.png", "not a picture"),
        write("drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                             "<rect width=\"40\" height=\"30\" fill=\"red\"/></svg>"),
        fifo,
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        thumb->setPath(path);
        ASSERT_TRUE(waitUntil([&] { return thumb->failed(); }));
        EXPECT_FALSE(thumb->isReady());
        EXPECT_DOUBLE_EQ(thumb->height(), 0);
        thumb->setPath({});
    }
}

TEST_F(ThumbnailTest, AnotherMaxHeightSizesAndDrawsItAgain)
{
    thumb->setPath(image("tall.png", {100, 400}, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return thumb->isReady(); }));
    thumb->setMaxHeight(40);
    ASSERT_TRUE(waitUntil([&] { return thumb->isReady(); }));
    EXPECT_DOUBLE_EQ(thumb->height(), 40);
    const QImage frame = view.grabWindow();
    EXPECT_EQ(frame.pixelColor(10 + 5, 10 + 20), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(10 + 15, 10 + 20), QColor(Qt::white)) << "10 wide at 40 high";
    EXPECT_EQ(frame.pixelColor(10 + 5, 10 + 60), QColor(Qt::white)) << "nothing below the new height";
}
