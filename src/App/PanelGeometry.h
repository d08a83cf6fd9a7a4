#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the panel goes. Plain functions over rectangles in Qt's screen coordinates (origin at
// the top left, y downwards), so every rule can be checked without a window or a second monitor.
namespace pastrelo::PanelGeometry {

// The panel's top-left corner sits this far right of and below the pointer.
inline constexpr int cursorOffset = 12;
// The preview keeps this gap to the settings window, and this margin to the screen's edges.
inline constexpr int previewGap = 20;
inline constexpr int previewMargin = 10;

// The screen to use for a point: the first whose frame holds it, else the primary screen, else
// the first one; none without screens. primaryIndex may be out of range (no primary screen).
std::optional<qsizetype> screenIndexForPoint(const QList<QRect>& screenFrames, QPoint point, qsizetype primaryIndex);

// Pulls a window of the given size inside the visible area: right edge first, then left edge,
// then top edge, then bottom edge. The left and bottom bounds come last, so a window larger
// than the area lines up with its left and bottom edges.
QPoint clampedOrigin(QPoint origin, QSize size, const QRect& visibleArea);

// The panel's origin beside the pointer, kept inside the visible area.
QPoint originNearCursor(QPoint cursor, QSize size, const QRect& visibleArea);

// The preview's origin beside the settings window's frame: to its right when it fits, else to
// its left, else at the right edge of the area; top edges aligned, then kept inside the area's
// margins with the bottom margin last. An empty area (no screen) still gives a position.
QPoint previewOrigin(const QRect& settingsFrame, QSize previewSize, const QRect& visibleArea);

// A window given a new size keeping its top edge (and left edge) where they are, then pulled
// inside the visible area when there is one.
QRect resizedKeepingTop(const QRect& frame, QSize newSize, const std::optional<QRect>& visibleArea = std::nullopt);

} // namespace pastrelo::PanelGeometry
