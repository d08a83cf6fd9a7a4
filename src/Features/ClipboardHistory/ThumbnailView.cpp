#include "ThumbnailView.h"

#include "Core/Storage/FileStorage.h"

#include <QCache>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent>

#include <algorithm>

namespace pastrelo {
namespace {

constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;

QCache<QString, QImage>& thumbnails()
{
    static QCache<QString, QImage> cache(kCacheBytes);
    return cache;
}

QString cacheKey(const QString& path, int height)
{
    return QString::number(height) + QLatin1Char('/') + path;
}

// Runs on a pool thread: the storage's image cache is behind its own lock.
QImage decode(const QString& path, int height)
{
    std::optional<QImage> image = FileStorage::loadImage(path);
    if (!image || image->isNull())
        return {};
    // Only ever smaller: a small image is drawn from its own pixels.
    if (height > 0 && image->height() > height)
        return image->scaledToHeight(height, Qt::SmoothTransformation);
    return *image;
}

} // namespace

ThumbnailView::ThumbnailView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ThumbnailView::~ThumbnailView() = default;

void ThumbnailView::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
    reload();
}

void ThumbnailView::setMaxHeight(qreal height)
{
    if (qFuzzyCompare(height, m_maxHeight))
        return;
    m_maxHeight = height;
    Q_EMIT maxHeightChanged();
    reload();
}

void ThumbnailView::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

QRectF ThumbnailView::fittedRect(QSize image, QSizeF frame, bool centred)
{
    if (image.isEmpty() || frame.isEmpty())
        return {};
    const QSizeF fitted = QSizeF(image).scaled(frame, Qt::KeepAspectRatio);
    const qreal x = centred ? (frame.width() - fitted.width()) / 2 : 0;
    return {x, (frame.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void ThumbnailView::setCentred(bool centred)
{
    if (centred == m_centred)
        return;
    m_centred = centred;
    Q_EMIT centredChanged();
    update();
}

void ThumbnailView::clearCache()
{
    thumbnails().clear();
}

int ThumbnailView::decodeHeight() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
    return static_cast<int>(std::ceil(m_maxHeight * ratio));
}

void ThumbnailView::reload()
{
    ++m_generation;
    m_image = QImage();
    m_failed = false;
    // The header gives the proportions, so the card takes its height before any decoding.
    m_sourceSize = m_path.isEmpty() ? QSize() : QImageReader(m_path).size();
    if (!m_path.isEmpty() && !m_sourceSize.isValid())
        m_failed = true;
    updateImplicitHeight();

    if (!m_path.isEmpty() && !m_failed) {
        const int height = decodeHeight();
        const QString key = cacheKey(m_path, height);
        if (const QImage* cached = thumbnails().object(key)) {
            m_image = *cached;
        } else {
            auto* watcher = new QFutureWatcher<QImage>(this);
            const quint64 generation = m_generation;
            connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, key] {
                watcher->deleteLater();
                const QImage result = watcher->result();
                if (!result.isNull())
                    thumbnails().insert(key, new QImage(result), std::max<qsizetype>(1, result.sizeInBytes()));
                if (generation != m_generation)
                    return;
                m_image = result;
                m_failed = result.isNull();
                if (m_failed)
                    updateImplicitHeight();
                Q_EMIT statusChanged();
                update();
            });
            watcher->setFuture(QtConcurrent::run(decode, m_path, height));
        }
    }
    Q_EMIT statusChanged();
    update();
}

void ThumbnailView::updateImplicitHeight()
{
    if (m_failed || !m_sourceSize.isValid() || m_sourceSize.isEmpty()) {
        setImplicitHeight(0);
        return;
    }
    // At the item's width, at most maxHeight.
    const qreal atWidth = width() > 0 ? width() * m_sourceSize.height() / m_sourceSize.width() : m_maxHeight;
    setImplicitHeight(std::min(m_maxHeight, atWidth));
}

void ThumbnailView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        updateImplicitHeight();
}

void ThumbnailView::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF target = fittedRect(m_image.size(), QSizeF(width(), height()), m_centred);
    if (target.isEmpty())
        return;
    // The picture itself is rounded, so a narrow one does not end in square corners.
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace pastrelo
