#include "GifThumbnail.h"

#include "Services/GifLoader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace pastrelo::GifThumbnail {

double ratio(QSize imageSize)
{
    if (!imageSize.isValid() || imageSize.height() <= 0)
        return fallbackRatio;
    return static_cast<double>(imageSize.width()) / imageSize.height();
}

double width(double ratio, double maxHeight)
{
    return std::min(std::max(minWidth, ratio * maxHeight), maxWidth);
}

double placeholderWidth(double maxHeight)
{
    return fallbackRatio * maxHeight;
}

QSize headerSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return reader.size();
}

QSize headerSize(const QString& filePath)
{
    QImageReader reader(filePath);
    return reader.size();
}

bool isDecodable(QSize canvas)
{
    if (!canvas.isValid() || canvas.isEmpty())
        return false;
    const qint64 frameBytes = static_cast<qint64>(canvas.width()) * canvas.height() * 4;
    return frameBytes <= static_cast<qint64>(GifLoader::maxFrameMegabytes) * 1024 * 1024;
}

} // namespace pastrelo::GifThumbnail
