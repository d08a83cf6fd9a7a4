/*
 * Checks the arithmetic that leads from a pointer drag to the pixels of a screen picture, without
 * opening a window. Two points go through selectionRect to a rectangle in device-independent
 * units, and that result goes on into toScreenPixels with the screen's ratio and the picture's
 * size. Further tests cover missing input and the sizes from which a selection is captured or
 * labelled. The cases are tables, and SCOPED_TRACE names the row that failed.
 */
#include "Services/ScreenCaptureGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

// googletest finds PrintTo by argument-dependent lookup, so the overloads have to be in the
// namespace of the Qt types. Without them a failed comparison would show bytes, not coordinates.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

using namespace pastrelo;

namespace {

// From a drag on one screen's overlay to the pixels cut from that screen's picture.
TEST(ScreenCaptureGeometry, DragsBecomeTheScreensOwnPixels)
{
    struct Case {
        const char* name;
        QSize screenSize; // device-independent
        qreal ratio;
        QPointF from;
        QPointF to;
        // The selection may reach beyond the screen; only the pixel rectangle is cut to it. A drag
        // to (1500, 950) on 1440 x 900 keeps 100 x 70 here and leaves 40 x 20 pixels.
        QRectF selection;
        QRect pixels;
    };
    // At ratio 1.5 the edges 11 and 31 become 16.5 and 46.5, which round to 17 and 47, hence the
    // width of 30.
    const std::vector<Case> cases = {
        {"top-left to bottom-right", {1440, 900}, 1, {100, 100}, {300, 200}, {100, 100, 200, 100}, {100, 100, 200, 100}},
        {"bottom-right to top-left", {1440, 900}, 1, {300, 200}, {100, 100}, {100, 100, 200, 100}, {100, 100, 200, 100}},
        {"bottom-left to top-right", {1440, 900}, 1, {100, 200}, {300, 100}, {100, 100, 200, 100}, {100, 100, 200, 100}},
        // A 1920 x 1080 screen at (1440, -280) beside a 1440 x 900 primary one, its bottom 100 above
        // the primary's: the region at (1450, 730) of the desktop is (10, 1010) of that screen.
        {"screen above and beside the primary", {1920, 1080}, 1, {10, 1010}, {110, 1060}, {10, 1010, 100, 50},
         {10, 1010, 100, 50}},
        {"the same screen at twice the pixels", {1920, 1080}, 2, {10, 1010}, {110, 1060}, {10, 1010, 100, 50},
         {20, 2020, 200, 100}},
        // Pointer positions in half units are whole pixels at ratio 2.
        {"ratio 2, half units", {1280, 800}, 2, {10.5, 20.5}, {110, 70}, {10.5, 20.5, 99.5, 49.5}, {21, 41, 199, 99}},
        // Edges go to the nearest pixel (half away from zero), width and height follow the edges.
        {"ratio 1.5", {1280, 720}, 1.5, {11, 21}, {31, 41}, {11, 21, 20, 20}, {17, 32, 30, 30}},
        {"dragged past the screen's edge", {1440, 900}, 1, {1400, 880}, {1500, 950}, {1400, 880, 100, 70},
         {1400, 880, 40, 20}},
        {"dragged past the top-left corner", {1280, 800}, 2, {-20, -10}, {30, 40}, {-20, -10, 50, 50}, {0, 0, 60, 80}},
        {"a click", {1440, 900}, 1, {50, 60}, {50, 60}, {50, 60, 0, 0}, {}},
        {"a line", {1440, 900}, 1, {50, 60}, {250, 60}, {50, 60, 200, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF selection = ScreenCaptureGeometry::selectionRect(c.from, c.to);
        EXPECT_EQ(selection, c.selection);
        const QSize pixelSize(qRound(c.screenSize.width() * c.ratio), qRound(c.screenSize.height() * c.ratio));
        EXPECT_EQ(ScreenCaptureGeometry::toScreenPixels(selection, c.ratio, pixelSize), c.pixels);
    }
}

TEST(ScreenCaptureGeometry, NoSelectionWithoutBothPoints)
{
    EXPECT_EQ(ScreenCaptureGeometry::selectionRect(std::nullopt, QPointF(5, 5)), QRectF());
    EXPECT_EQ(ScreenCaptureGeometry::selectionRect(QPointF(5, 5), std::nullopt), QRectF());
    EXPECT_TRUE(ScreenCaptureGeometry::toScreenPixels(QRectF(), 1, QSize(100, 100)).isEmpty());
    EXPECT_TRUE(ScreenCaptureGeometry::toScreenPixels(QRectF(0, 0, 10, 10), 1, QSize()).isEmpty());
}

// The label's centre is 40 left of the right edge and 15 below the bottom: 100 + 320 - 40 = 380
// and 50 + 180 + 15 = 245.
TEST(ScreenCaptureGeometry, SizeThresholdsAndLabel)
{
    struct Case {
        QSizeF size;
        bool captured;
        bool labelled;
        const char* label;
    };
    // Both sides have to exceed a limit: 5 beside 100 is refused while 5.5 passes, and 10 beside
    // 50 is captured but gets no label. The text drops fractions, so 320.9 x 180.2 reads 320 x
    // 180.
    const std::vector<Case> cases = {
        {{5, 100}, false, false, "5 \u00D7 100"},
        {{100, 5}, false, false, "100 \u00D7 5"},
        {{5.5, 5.5}, true, false, "5 \u00D7 5"},
        {{6, 6}, true, false, "6 \u00D7 6"},
        {{10, 50}, true, false, "10 \u00D7 50"},
        {{11, 11}, true, true, "11 \u00D7 11"},
        {{320.9, 180.2}, true, true, "320 \u00D7 180"},
        {{12345, 1000}, true, true, "12345 \u00D7 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QRectF selection(QPointF(7, 9), c.size);
        EXPECT_EQ(ScreenCaptureGeometry::isCaptureSize(selection), c.captured);
        EXPECT_EQ(ScreenCaptureGeometry::showsSizeLabel(selection), c.labelled);
        EXPECT_EQ(ScreenCaptureGeometry::sizeLabelText(selection), QString::fromUtf8(c.label));
    }
    // Just below the lower edge, near the right end.
    EXPECT_EQ(ScreenCaptureGeometry::sizeLabelCenter(QRectF(100, 50, 320, 180)), QPointF(380, 245));
}

} // namespace
