#pragma once

// Small helpers shared by the reader and monitor tests.
#include "Platform/Pasteboard.h"
#include "Repositories/SettingsRepository.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <functional>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace pastrelo::test {

inline const QString kPng = QStringLiteral("image/png");
inline const QString kTiff = QStringLiteral("image/tiff");
inline const QString kGif = QStringLiteral("image/gif");
inline const QString kRtf = QStringLiteral("text/rtf");
inline const QString kUris = QStringLiteral("text/uri-list");
// A one-pixel GIF89a.
inline const QByteArray kGifBytes = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

inline PasteboardRepresentation rep(const QString& type, const QByteArray& data)
{
    return {type, data};
}

inline PasteboardRepresentation plain(const QString& text)
{
    return {QStringLiteral("text/plain"), text.toUtf8()};
}

// A small picture with some structure, so that two different seeds give different pixels.
inline QImage picture(int seed = 1, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 220));
    QPainter painter(&image);
    painter.fillRect(QRect(seed % 10, 5, 12, 9), Qt::black);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Files directly inside a folder (none when it does not exist).
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

inline void saveSettings(const std::function<void(AppSettings&)>& change)
{
    AppSettings settings;
    change(settings);
    SettingsRepository::shared().save(settings);
}

} // namespace pastrelo::test
