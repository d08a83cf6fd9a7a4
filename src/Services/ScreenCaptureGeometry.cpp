/*
 * Plain arithmetic for selecting a screen region, without state: a drag becomes a rectangle,
 * thresholds decide whether it counts, and the result is mapped to pixels of the screen's picture.
 */
#include "ScreenCaptureGeometry.h"

#include <cmath>

namespace pastrelo::ScreenCaptureGeometry {

QRectF selectionRect(const std::optional<QPointF>& start, const std::optional<QPointF>& current)
{
    if (!start || !current)
        return {};
    // Works for a drag in any direction: from (50, 40) to (10, 60) gives origin (10, 40) and size
    // 40 by 20.
    return QRectF(QPointF(qMin(start->x(), current->x()), qMin(start->y(), current->y())),
                  QSizeF(qAbs(start->x() - current->x()), qAbs(start->y() - current->y())));
}

bool isCaptureSize(const QRectF& selection)
{
    return selection.width() > 5 && selection.height() > 5;
}

bool showsSizeLabel(const QRectF& selection)
{
    return selection.width() > 10 && selection.height() > 10;
}

QString sizeLabelText(const QRectF& selection)
{
    const auto width = static_cast<qlonglong>(selection.width());
    const auto height = static_cast<qlonglong>(selection.height());
    return QStringLiteral("%1 \u00D7 %2").arg(width).arg(height);
}

QPointF sizeLabelCenter(const QRectF& selection)
{
    return {selection.right() - 40, selection.bottom() + 15};
}

QRect toScreenPixels(const QRectF& selection, qreal devicePixelRatio, const QSize& pixelSize)
{
    if (selection.isEmpty() || devicePixelRatio <= 0 || pixelSize.isEmpty())
        return {};
    const auto edge = [devicePixelRatio](qreal coordinate) {
        return static_cast<int>(std::lround(coordinate * devicePixelRatio));
    };
    // Edges are rounded, not the size, so adjoining selections share an edge. At ratio 1.5, left
    // 10.4 and right 20.8 become 16 and 31, 15 pixels wide.
    const int left = edge(selection.left());
    const int top = edge(selection.top());
    const int right = edge(selection.right());
    const int bottom = edge(selection.bottom());
    const QRect covered(QPoint(left, top), QSize(right - left, bottom - top));
    return covered.intersected(QRect(QPoint(0, 0), pixelSize));
}

} // namespace pastrelo::ScreenCaptureGeometry
