// The overlay's model, and its window rendered offscreen over a known frozen picture.
#include "Features/ScreenCapture/ScreenCaptureOverlayModel.h"
#include "Features/ScreenCapture/ScreenCaptureOverlayWindow.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pastrelo;

namespace {

TEST(ScreenCaptureOverlayModel, ADragReportsItsRectangleAndStartsAfresh)
{
    struct Case {
        const char* name;
        std::vector<QPointF> path; // press, moves, release
        QRectF reported;
        bool labelledBeforeRelease;
        QString label;
    };
    const std::vector<Case> cases = {
        {"a click", {{50, 60}, {50, 60}}, {50, 60, 0, 0}, false, {}},
        {"down-right", {{100, 100}, {180, 150}, {300, 200}}, {100, 100, 200, 100}, true, QStringLiteral("200 \u00D7 100")},
        {"up-left", {{300, 200}, {250, 120}, {100, 100}}, {100, 100, 200, 100}, true, QStringLiteral("200 \u00D7 100")},
        {"10 x 50", {{10, 10}, {20, 60}}, {10, 10, 10, 50}, false, {}},
        {"11 x 11", {{10, 10}, {21, 21}}, {10, 10, 11, 11}, true, QStringLiteral("11 \u00D7 11")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenCaptureOverlayModel model;
        QSignalSpy reports(&model, &ScreenCaptureOverlayModel::selectionComplete);
        EXPECT_FALSE(model.isDragging());
        for (const QPointF& point : c.path)
            model.dragChanged(point);
        EXPECT_TRUE(model.isDragging());
        EXPECT_EQ(model.showsSizeLabel(), c.labelledBeforeRelease);
        if (c.labelledBeforeRelease) {
            EXPECT_EQ(model.sizeLabelText(), c.label);
        }
        model.dragEnded();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.at(0).at(0).toRectF(), c.reported);
        EXPECT_FALSE(model.isDragging());
        EXPECT_EQ(model.selectionRect(), QRectF());
        EXPECT_FALSE(model.showsSizeLabel());
    }
}

TEST(ScreenCaptureOverlayModel, CancelReportsTheEmptyRectangleDragOrNot)
{
    ScreenCaptureOverlayModel model;
    QSignalSpy reports(&model, &ScreenCaptureOverlayModel::selectionComplete);
    model.cancel();
    model.dragChanged({10, 10});
    model.dragChanged({200, 200});
    model.cancel();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.at(0).at(0).toRectF(), QRectF());
    EXPECT_EQ(reports.at(1).at(0).toRectF(), QRectF());
    EXPECT_FALSE(model.isDragging());
}

bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

class ScreenCaptureOverlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen();
        frozen = QImage(screen->geometry().size(), QImage::Format_RGB32);
        frozen.fill(frozenColour);
        window = std::make_unique<ScreenCaptureOverlayWindow>(screen, frozen, [this](const QRectF& rect) {
            reports.push_back(rect);
        });
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QImage rendered() { return window->grabWindow(); }

    const QColor frozenColour{200, 100, 50};
    const QColor dimmedColour{120, 60, 30}; // 40 % black over it
    QScreen* screen = nullptr;
    QImage frozen;
    std::vector<QRectF> reports;
    std::unique_ptr<ScreenCaptureOverlayWindow> window;
};

TEST_F(ScreenCaptureOverlayWindowTest, CoversItsScreenWithTheFrozenPictureDimmed)
{
    EXPECT_EQ(window->geometry(), screen->geometry());
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    const QImage idle = rendered();
    ASSERT_FALSE(idle.isNull());
    EXPECT_TRUE(near(idle.pixelColor(5, 5), dimmedColour)) << idle.pixelColor(5, 5).name().toStdString();
    EXPECT_TRUE(near(idle.pixelColor(idle.width() / 2, idle.height() / 2), dimmedColour));
}

TEST_F(ScreenCaptureOverlayWindowTest, TheSelectionIsCutOutOutlinedAndLabelled)
{
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(window.get(), QPoint(200, 150));
    QTest::mouseMove(window.get(), QPoint(300, 200));
    ASSERT_TRUE(test::waitUntil([&] { return window->model().selectionRect() == QRectF(100, 100, 200, 100); }));
    EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // no application-wide cursor

    const QImage image = rendered();
    if (qEnvironmentVariableIsSet("PASTRELO_OVERLAY_SNAPSHOT"))
        image.save(qEnvironmentVariable("PASTRELO_OVERLAY_SNAPSHOT"));
    // Inside: the screen as it was; the outline's 1 pixel is white; outside: dimmed.
    EXPECT_EQ(image.pixelColor(200, 150), frozenColour);
    EXPECT_EQ(image.pixelColor(102, 102), frozenColour);
    EXPECT_EQ(image.pixelColor(100, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(299, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 199), QColor(Qt::white));
    EXPECT_TRUE(near(image.pixelColor(98, 150), dimmedColour));
    EXPECT_TRUE(near(image.pixelColor(301, 150), dimmedColour));
    EXPECT_TRUE(near(image.pixelColor(200, 97), dimmedColour));

    // The label, centred at (260, 215): dark, with white text, and nothing of it further away.
    int whiteish = 0;
    int darker = 0;
    for (int y = 207; y <= 223; ++y) {
        for (int x = 225; x <= 295; ++x) {
            const QColor c = image.pixelColor(x, y);
            whiteish += c.lightness() > 180;
            darker += c.red() < 70;
        }
    }
    EXPECT_GT(whiteish, 20);
    EXPECT_GT(darker, 200);
    EXPECT_TRUE(near(image.pixelColor(260, 240), dimmedColour));
    EXPECT_TRUE(near(image.pixelColor(200, 215), dimmedColour));

    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], QRectF(100, 100, 200, 100));
    EXPECT_TRUE(near(rendered().pixelColor(200, 150), dimmedColour)); // idle again
}

TEST_F(ScreenCaptureOverlayWindowTest, EscapeAbandonsTheSelection)
{
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(window.get(), QPoint(300, 200));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], QRectF());
    EXPECT_FALSE(window->model().isDragging());
    QTest::keyClick(window.get(), Qt::Key_A); // other keys do nothing
    EXPECT_EQ(reports.size(), 1u);
}

TEST(ScreenCaptureOverlayWindow, WithoutAPictureItStillDimsAndReports)
{
    std::vector<QRectF> reports;
    ScreenCaptureOverlayWindow window(QGuiApplication::primaryScreen(), QImage(),
                                      [&](const QRectF& rect) { reports.push_back(rect); });
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.grabWindow().pixelColor(5, 5), QColor(0, 0, 0));
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], QRectF(10, 10, 30, 20));
}

} // namespace
