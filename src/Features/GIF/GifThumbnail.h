#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pastrelo::GifThumbnail {

// How the GIF views size themselves: the caller gives the height, the GIF's own proportions
// give the width, kept between the bounds.
inline constexpr double fallbackRatio = 1.33;
inline constexpr double minWidth = 30;
inline constexpr double maxWidth = 220;
inline constexpr double cornerRadius = 6;

// Width over height of an image size; the fallback when there is no size or no height.
double ratio(QSize imageSize);
double width(double ratio, double maxHeight);
// The placeholder shown while a GIF is fetched, or after it could not be.
double placeholderWidth(double maxHeight);

// The canvas size a GIF's header declares, read without decoding a frame; invalid when the
// bytes or the file are no image.
QSize headerSize(const QByteArray& bytes);
QSize headerSize(const QString& filePath);
// Whether frames of that canvas may be decoded: a few header bytes can declare a canvas whose
// frames alone would take gigabytes.
bool isDecodable(QSize canvas);

} // namespace pastrelo::GifThumbnail
