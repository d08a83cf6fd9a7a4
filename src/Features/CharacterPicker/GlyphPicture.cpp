#include "GlyphPicture.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>

#include <atomic>
#include <cmath>

namespace pastrelo {
namespace {

QFont fontOfSize(int pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

struct PictureKey {
    QString text;
    int pixelSize;
    QRgb colour;
    int ratioPercent;
    bool operator==(const PictureKey&) const = default;
};

std::size_t qHash(const PictureKey& key, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.text, key.pixelSize, key.colour, key.ratioPercent);
}

// Pictures are drawn where the scene graph paints (its own thread, when it has one); sizes are
// asked for on the main thread.
class Pictures {
public:
    QSizeF size(const QString& text, int pixelSize)
    {
        QMutexLocker locker(&m_lock);
        const auto key = std::make_pair(text, pixelSize);
        auto found = m_sizes.constFind(key);
        if (found == m_sizes.cend()) {
            const QFontMetricsF metrics(fontOfSize(pixelSize));
            found = m_sizes.insert(key, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
        }
        return *found;
    }

    QImage picture(const QString& text, int pixelSize, QRgb colour, qreal ratio)
    {
        const QSizeF logical = size(text, pixelSize);
        QMutexLocker locker(&m_lock);
        const PictureKey key{text, pixelSize, colour, qRound(ratio * 100)};
        auto found = m_pictures.constFind(key);
        if (found != m_pictures.cend())
            return *found;
        QImage image(std::max(1, qCeil(logical.width() * ratio)), std::max(1, qCeil(logical.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(fontOfSize(pixelSize));
        painter.setPen(QColor::fromRgba(colour));
        painter.drawText(QRectF(QPointF(0, 0), logical), Qt::AlignCenter, text);
        painter.end();
        ++m_drawn;
        return *m_pictures.insert(key, image);
    }

    int drawn() const { return m_drawn; }

private:
    QMutex m_lock;
    QHash<std::pair<QString, int>, QSizeF> m_sizes;
    QHash<PictureKey, QImage> m_pictures;
    std::atomic<int> m_drawn{0};
};

Pictures& pictures()
{
    static Pictures* instance = new Pictures; // pictures may be asked for until the last frame
    return *instance;
}

} // namespace

GlyphPicture::GlyphPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GlyphPicture::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateImplicitSize();
    update();
    Q_EMIT textChanged();
}

void GlyphPicture::setPixelSize(int size)
{
    if (size == m_pixelSize || size <= 0)
        return;
    m_pixelSize = size;
    updateImplicitSize();
    update();
    Q_EMIT pixelSizeChanged();
}

void GlyphPicture::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void GlyphPicture::updateImplicitSize()
{
    const QSizeF size = m_text.isEmpty() ? QSizeF() : pictures().size(m_text, m_pixelSize);
    setImplicitSize(size.width(), size.height());
}

void GlyphPicture::paint(QPainter* painter)
{
    if (m_text.isEmpty())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
    const QImage image = pictures().picture(m_text, m_pixelSize, m_color.rgba(), ratio);
    const QSizeF size = image.deviceIndependentSize();
    painter->drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}

int GlyphPicture::picturesDrawn()
{
    return pictures().drawn();
}

} // namespace pastrelo
