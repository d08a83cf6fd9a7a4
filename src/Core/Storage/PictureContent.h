#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace pastrelo::PictureContent {

// What some picture bytes are, from their first bytes alone: the label another program or a
// file name gives them is never trusted, since every decoder Qt has would be tried on them.
enum class Format { none, png, jpeg, gif, bmp, webp, tiff, svg };

Format formatOf(const QByteArray& bytes);
// The Qt image format name that decodes it; empty for none.
QByteArray qtFormat(Format format);

// Decoding one picture takes at most this long of its thread's processor time in user space; a
// decoder still busy then is stopped at its next read and the picture refused. A progressive JPEG
// can make a decoder go over the same pixels thousands of times from a few hundred kilobytes.
inline constexpr int defaultDecodeMilliseconds = 4000;
int decodeMilliseconds();
void setDecodeMillisecondsForTesting(int milliseconds); // 0 or less: the default again

struct Decoded {
    QImage image;
    bool timedOut = false;
    bool transformed = false; // turned or flipped after its orientation tag
};

// Decodes with the decoder of `format` only, within decodeMilliseconds(). An SVG is drawn at
// `svgSize` (its own size as SvgReferences::inspect() gave it). Any thread.
Decoded decode(const QByteArray& bytes, Format format, QSize svgSize = QSize(), bool autoTransform = true);

// The header size of a raster picture, read with its own decoder only; invalid when it has none.
QSize headerSize(const QByteArray& bytes, Format format);

// Reads a stored media file: a regular file of at most maxBytes. A FIFO, a device or a folder in
// its place is refused without waiting on it. Worker threads: a file on a stalled disk blocks.
std::optional<QByteArray> readMediaFile(const QString& path, qint64 maxBytes);
inline constexpr qint64 maxMediaFileBytes = qint64(512) * 1024 * 1024;

} // namespace pastrelo::PictureContent
