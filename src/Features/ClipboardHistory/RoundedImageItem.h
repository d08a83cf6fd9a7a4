#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// What the pictures of the cards share (a still image, a GIF): shown at most maxHeight high,
// drawn fitted into the item with its proportions kept, with rounded corners. What a new
// height means (another decoding, another width) is up to each kind in maxHeightDidChange().
class RoundedImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal maxHeight READ maxHeight WRITE setMaxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    qreal maxHeight() const { return m_maxHeight; }
    void setMaxHeight(qreal height);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The image's rectangle inside a frame of that size: fitted, against the leading edge or
    // centred across the width; always centred down the height.
    static QRectF fittedRect(QSize image, QSizeF frame, bool centred = false);

Q_SIGNALS:
    void maxHeightChanged();
    void radiusChanged();

protected:
    explicit RoundedImageItem(QQuickItem* parent = nullptr);

    virtual void maxHeightDidChange() = 0;

    // Whose corners are rounded: the picture's own, so a narrow one does not end square, or the
    // item's, which a picture that fills it shows.
    enum class Corners { ofTheImage, ofTheItem };
    void paintFitted(QPainter* painter, const QImage& image, bool centred, Corners corners) const;

private:
    qreal m_maxHeight = 80;
    qreal m_radius = 6;
};

} // namespace pastrelo
