#include "RoundedImageItem.h"

#include <QPainter>
#include <QPainterPath>

namespace pastrelo {

RoundedImageItem::RoundedImageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedImageItem::setMaxHeight(qreal height)
{
    if (qFuzzyCompare(height, m_maxHeight))
        return;
    m_maxHeight = height;
    Q_EMIT maxHeightChanged();
    maxHeightDidChange();
}

void RoundedImageItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

QRectF RoundedImageItem::fittedRect(QSize image, QSizeF frame, bool centred)
{
    if (image.isEmpty() || frame.isEmpty())
        return {};
    const QSizeF fitted = QSizeF(image).scaled(frame, Qt::KeepAspectRatio);
    const qreal x = centred ? (frame.width() - fitted.width()) / 2 : 0;
    return {x, (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void RoundedImageItem::paintFitted(QPainter* painter, const QImage& image, bool centred, Corners corners) const
{
    const QRectF target = fittedRect(image.size(), QSizeF(width(), height()), centred);
    if (target.isEmpty())
        return;
    QPainterPath clip;
    clip.addRoundedRect(corners == Corners::ofTheImage ? target : QRectF(0, 0, width(), height()), m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, image);
}

} // namespace pastrelo
