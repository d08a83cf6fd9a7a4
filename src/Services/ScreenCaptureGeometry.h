#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace pastrelo::ScreenCaptureGeometry {

// Rectangles of a selection are in the overlay's own coordinates: the screen's device-independent
// pixels, origin at the screen's top left, y growing downwards (the overlay covers its screen).

// The rectangle between where a drag began and where it is now; empty while either is missing.
QRectF selectionRect(const std::optional<QPointF>& start, const std::optional<QPointF>& current);

// Only a selection wider and taller than 5 is captured; clicks and slips are not.
bool isCaptureSize(const QRectF& selection);

// The size label appears above 10 × 10.
bool showsSizeLabel(const QRectF& selection);
// "320 × 180": width and height with their fractions dropped.
QString sizeLabelText(const QRectF& selection);
// Centre of the label: just below the selection's lower edge, near its right end.
QPointF sizeLabelCenter(const QRectF& selection);

// The pixels of the screen's picture that the selection covers. The picture has the screen's
// own resolution (`devicePixelRatio` pixels per unit); edges are rounded to the nearest pixel
// and the result is clipped to the picture. Empty when nothing of the picture is covered.
QRect toScreenPixels(const QRectF& selection, qreal devicePixelRatio, const QSize& pixelSize);

} // namespace pastrelo::ScreenCaptureGeometry
