#include "ThumbnailImageProvider.h"

#include "Core/Storage/FileStorage.h"

#include <QQmlEngine>

namespace pastrelo {

QString ThumbnailImageProvider::providerId()
{
    return QStringLiteral("pastrelo-thumbnail");
}

QUrl ThumbnailImageProvider::sourceFor(const QString& path)
{
    // The whole path is one percent-encoded segment, so slashes and '#' survive the trip.
    return QUrl(QStringLiteral("image://") + providerId() + QLatin1Char('/')
                + QString::fromLatin1(QUrl::toPercentEncoding(path)));
}

void ThumbnailImageProvider::installInto(QQmlEngine& engine)
{
    if (!engine.imageProvider(providerId()))
        engine.addImageProvider(providerId(), new ThumbnailImageProvider);
}

ThumbnailImageProvider::ThumbnailImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage ThumbnailImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    // The storage's image cache is guarded by its own lock, so the loader thread may use it.
    std::optional<QImage> image = FileStorage::loadImage(path);
    if (!image) {
        if (size)
            *size = {};
        return {};
    }
    if (size)
        *size = image->size();
    QSize target = image->size();
    if (requestedSize.width() > 0 || requestedSize.height() > 0) {
        const QSize bound(requestedSize.width() > 0 ? requestedSize.width() : target.width(),
                          requestedSize.height() > 0 ? requestedSize.height() : target.height());
        target = target.scaled(bound, Qt::KeepAspectRatio);
    }
    // Only ever smaller: a small image stays sharp at its own size.
    if (!target.isEmpty() && (target.width() < image->width() || target.height() < image->height()))
        return image->scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return *image;
}

} // namespace pastrelo
