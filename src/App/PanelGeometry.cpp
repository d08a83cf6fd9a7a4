#include "PanelGeometry.h"

#include <algorithm>

namespace pastrelo::PanelGeometry {
namespace {

// Edges as coordinates past the last pixel, so that widths add up exactly.
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

} // namespace

std::optional<qsizetype> screenIndexForPoint(const QList<QRect>& screenFrames, QPoint point, qsizetype primaryIndex)
{
    for (qsizetype i = 0; i < screenFrames.size(); ++i) {
        if (screenFrames[i].contains(point))
            return i;
    }
    if (primaryIndex >= 0 && primaryIndex < screenFrames.size())
        return primaryIndex;
    if (!screenFrames.isEmpty())
        return 0;
    return std::nullopt;
}

QPoint clampedOrigin(QPoint origin, QSize size, const QRect& visibleArea)
{
    int x = origin.x();
    int y = origin.y();
    x = std::min(x, rightOf(visibleArea) - size.width());
    x = std::max(x, visibleArea.x());
    y = std::max(y, visibleArea.y());
    y = std::min(y, bottomOf(visibleArea) - size.height());
    return {x, y};
}

QPoint originNearCursor(QPoint cursor, QSize size, const QRect& visibleArea)
{
    return clampedOrigin(cursor + QPoint(cursorOffset, cursorOffset), size, visibleArea);
}

QPoint previewOrigin(const QRect& settingsFrame, QSize previewSize, const QRect& visibleArea)
{
    const int w = previewSize.width();
    const int h = previewSize.height();
    int x = 0;
    if (rightOf(settingsFrame) + previewGap + w <= rightOf(visibleArea))
        x = rightOf(settingsFrame) + previewGap;
    else if (settingsFrame.x() - previewGap - w >= visibleArea.x())
        x = settingsFrame.x() - previewGap - w;
    else
        x = std::max(visibleArea.x() + previewMargin, rightOf(visibleArea) - w - previewMargin);

    int y = settingsFrame.y();
    y = std::max(y, visibleArea.y() + previewMargin);
    y = std::min(y, bottomOf(visibleArea) - h - previewMargin);
    return {x, y};
}

QRect resizedKeepingTop(const QRect& frame, QSize newSize, const std::optional<QRect>& visibleArea)
{
    QPoint origin = frame.topLeft();
    if (visibleArea)
        origin = clampedOrigin(origin, newSize, *visibleArea);
    return {origin, newSize};
}

} // namespace pastrelo::PanelGeometry
