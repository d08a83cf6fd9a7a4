#include "App/PanelGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures.
void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}

using namespace pastrelo;
using namespace pastrelo::PanelGeometry;

namespace {

// A 1920 x 1080 screen with a 24-pixel bar along its top edge, and a second one to its right
// that is taller and starts higher.
const QRect kScreen{0, 0, 1920, 1080};
const QRect kVisible{0, 24, 1920, 1056};
const QRect kRightScreen{1920, -200, 1280, 1400};

struct NearCursorCase {
    const char* name;
    QPoint cursor;
    QSize size;
    QRect visible;
    QPoint expected;
};

void PrintTo(const NearCursorCase& c, std::ostream* os) { *os << c.name; }

class NearCursor : public ::testing::TestWithParam<NearCursorCase> {};

TEST_P(NearCursor, PlacesTopLeftBesideThePointerInsideTheVisibleArea)
{
    const NearCursorCase& c = GetParam();
    EXPECT_EQ(originNearCursor(c.cursor, c.size, c.visible), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearCursor,
    ::testing::Values(
        NearCursorCase{"free space: 12 right of and 12 below the pointer", {300, 400}, {420, 560}, kVisible, {312, 412}},
        NearCursorCase{"near the right edge: pushed left to touch it", {1800, 400}, {420, 560}, kVisible, {1500, 412}},
        NearCursorCase{"near the bottom: pushed up to touch it", {300, 900}, {420, 560}, kVisible, {312, 520}},
        NearCursorCase{"bottom-right corner: both", {1919, 1079}, {420, 560}, kVisible, {1500, 520}},
        NearCursorCase{"on the top bar: pushed below it", {300, 2}, {420, 560}, kVisible, {312, 24}},
        NearCursorCase{"exact fit at the right edge", {1488, 100}, {420, 560}, kVisible, {1500, 112}},
        // Larger than the area: the left and bottom bounds win, the top sticks out above.
        NearCursorCase{"taller than the area: bottom edges aligned", {300, 400}, {420, 1200}, kVisible, {312, -120}},
        NearCursorCase{"wider than the area: left edges aligned", {300, 400}, {2000, 560}, kVisible, {0, 412}},
        NearCursorCase{"larger both ways", {900, 500}, {2000, 1200}, kVisible, {0, -120}},
        NearCursorCase{"second screen with negative top", {2000, -150}, {420, 560}, kRightScreen, {2012, -138}}));

TEST(PanelGeometry, ClampOrderIsRightLeftTopBottom)
{
    // Each bound alone, then one where applying them in another order would give another answer.
    const QRect area{100, 100, 300, 200};
    EXPECT_EQ(clampedOrigin({500, 150}, {100, 50}, area), QPoint(300, 150));
    EXPECT_EQ(clampedOrigin({0, 150}, {100, 50}, area), QPoint(100, 150));
    EXPECT_EQ(clampedOrigin({150, 0}, {100, 50}, area), QPoint(150, 100));
    EXPECT_EQ(clampedOrigin({150, 400}, {100, 50}, area), QPoint(150, 250));
    EXPECT_EQ(clampedOrigin({0, 0}, {400, 300}, area), QPoint(100, 0));
    EXPECT_EQ(clampedOrigin({500, 500}, {400, 300}, area), QPoint(100, 0));
}

TEST(PanelGeometry, ScreenChoice)
{
    const QList<QRect> screens{kScreen, kRightScreen};
    EXPECT_EQ(screenIndexForPoint(screens, {10, 10}, 0), 0);
    EXPECT_EQ(screenIndexForPoint(screens, {1920, 0}, 0), 1);            // first column of the second
    EXPECT_EQ(screenIndexForPoint(screens, {1919, 1079}, 1), 0);         // last pixel of the first
    EXPECT_EQ(screenIndexForPoint(screens, {2500, -199}, 0), 1);         // above the first screen's top
    EXPECT_EQ(screenIndexForPoint(screens, {-5, 500}, 1), 1);            // on no screen: the primary
    EXPECT_EQ(screenIndexForPoint(screens, {-5, 500}, -1), 0);           // no primary: the first
    EXPECT_EQ(screenIndexForPoint(screens, {-5, 500}, 7), 0);
    EXPECT_EQ(screenIndexForPoint({}, {10, 10}, 0), std::nullopt);       // no screens at all
    // Overlapping frames (mirrored): the first in the list wins.
    EXPECT_EQ(screenIndexForPoint({kScreen, kScreen}, {10, 10}, 1), 0);
}

struct PreviewCase {
    const char* name;
    QRect settings;
    QSize preview;
    QRect visible;
    QPoint expected;
};

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, PlacesThePreviewBesideTheSettingsWindow)
{
    const PreviewCase& c = GetParam();
    EXPECT_EQ(previewOrigin(c.settings, c.preview, c.visible), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Preview,
    ::testing::Values(
        PreviewCase{"room on the right: 20 right, tops aligned", {200, 200, 750, 600}, {420, 560}, kVisible, {970, 200}},
        PreviewCase{"exact room on the right", {730, 200, 750, 600}, {420, 560}, kVisible, {1500, 200}},
        PreviewCase{"no room right: 20 to the left", {1000, 200, 750, 600}, {420, 560}, kVisible, {560, 200}},
        PreviewCase{"exact room on the left", {440, 200, 1100, 600}, {420, 560}, kVisible, {0, 200}},
        PreviewCase{"room on neither side: right edge, 10 in", {300, 200, 1300, 600}, {420, 560}, kVisible, {1490, 200}},
        PreviewCase{"settings above the area: 10 below its top", {200, -50, 750, 600}, {420, 560}, kVisible, {970, 34}},
        PreviewCase{"settings low: 10 above the bottom", {200, 900, 750, 600}, {420, 560}, kVisible, {970, 510}},
        // Taller than the area: the bottom margin comes last.
        PreviewCase{"preview taller than the area", {200, 200, 750, 600}, {420, 1100}, kVisible, {970, -30}},
        PreviewCase{"narrow area, wide preview: left margin wins", {20, 100, 100, 100}, {900, 300}, {0, 0, 800, 600}, {10, 100}},
        PreviewCase{"no screen: an empty area", {200, 200, 750, 600}, {420, 560}, QRect(), {10, -570}}));

TEST(PanelGeometry, ResizeKeepsTheTopEdge)
{
    const QRect frame{300, 400, 420, 560};
    // Growing and shrinking keep the top-left corner.
    EXPECT_EQ(resizedKeepingTop(frame, {500, 700}), QRect(300, 400, 500, 700));
    EXPECT_EQ(resizedKeepingTop(frame, {380, 460}), QRect(300, 400, 380, 460));
    // With the screen's area the result is pulled back inside it, in the usual order.
    EXPECT_EQ(resizedKeepingTop(frame, {500, 700}, kVisible), QRect(300, 380, 500, 700));
    EXPECT_EQ(resizedKeepingTop({1700, 30, 200, 200}, {420, 560}, kVisible), QRect(1500, 30, 420, 560));
    EXPECT_EQ(resizedKeepingTop(frame, {420, 1200}, kVisible), QRect(300, -120, 420, 1200));
}

} // namespace
