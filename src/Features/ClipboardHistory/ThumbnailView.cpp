#include "ThumbnailView.h"

#include "Core/Storage/FileStorage.h"

#include <QCache>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent>

#include <algorithm>

namespace pastrelo {
namespace {

constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;

struct Thumbnail {
    QImage image;
    QSize sourceSize; // the picture's own, for its proportions
};

QCache<QString, Thumbnail>& thumbnails()
{
    static QCache<QString, Thumbnail> cache(kCacheBytes);
    return cache;
}

QString cacheKey(const QString& path, int height)
{
    return QString::number(height) + QLatin1Char('/') + path;
}

// Runs on a pool thread: the file is read there, by what it holds (the storage's image cache
// is behind its own lock).
Thumbnail decode(const QString& path, int height)
{
    std::optional<QImage> image = FileStorage::loadImage(path);
    if (!image || image->isNull())
        return {};
    // Only ever smaller: a small image is drawn from its own pixels.
    if (height > 0 && image->height() > height)
        return {image->scaledToHeight(height, Qt::SmoothTransformation), image->size()};
    return {*image, image->size()};
}

} // namespace

ThumbnailView::ThumbnailView(QQuickItem* parent)
    : RoundedImageItem(parent)
{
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
    return static_cast<int>(std::ceil(maxHeight() * ratio));
}

void ThumbnailView::reload()
{
    ++m_generation;
    m_image = QImage();
    m_failed = false;
    m_sourceSize = QSize();
    // The proportions come with the decoding: reading even the header here could wait on a
    // stalled disk or a FIFO in the file's place.
    if (!m_path.isEmpty()) {
        const int height = decodeHeight();
        const QString key = cacheKey(m_path, height);
        if (const Thumbnail* cached = thumbnails().object(key)) {
            m_image = cached->image;
            m_sourceSize = cached->sourceSize;
        } else {
            auto* watcher = new QFutureWatcher<Thumbnail>(this);
            const quint64 generation = m_generation;
            connect(watcher, &QFutureWatcher<Thumbnail>::finished, this, [this, watcher, generation, key] {
                watcher->deleteLater();
                const Thumbnail result = watcher->result();
                if (!result.image.isNull())
                    thumbnails().insert(key, new Thumbnail(result), std::max<qsizetype>(1, result.image.sizeInBytes()));
                if (generation != m_generation)
                    return;
                m_image = result.image;
                m_sourceSize = result.sourceSize;
                m_failed = result.image.isNull();
                updateImplicitHeight();
                Q_EMIT statusChanged();
                update();
            });
            watcher->setFuture(QtConcurrent::run(decode, m_path, height));
        }
    }
    updateImplicitHeight();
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
    const qreal atWidth = width() > 0 ? width() * m_sourceSize.height() / m_sourceSize.width() : maxHeight();
    setImplicitHeight(std::min(maxHeight(), atWidth));
}

void ThumbnailView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        updateImplicitHeight();
}

void ThumbnailView::paint(QPainter* painter)
{
    paintFitted(painter, m_image, m_centred, Corners::ofTheImage);
}

} // namespace pastrelo
