#pragma once

#include <QByteArray>

namespace pastrelo {

// Qt's SVG reader opens the files an <image> names, so an SVG from another program could make
// us read any file of the user's. Only pictures that name nothing outside themselves are
// decoded: every link a fragment ("#id") or a data: URL of raster bytes (PNG, JPEG, GIF, BMP,
// WebP; an embedded SVG would be read the same way). Main thread or any.
namespace SvgReferences {

// True unless the bytes are an SVG (by content, whatever type they were offered as) that is
// not self-contained, or a compressed SVG, whose text cannot be checked here.
bool isSafeToDecode(const QByteArray& bytes);

bool isSelfContained(const QByteArray& svg);

} // namespace SvgReferences
} // namespace pastrelo
