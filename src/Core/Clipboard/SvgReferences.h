#pragma once

#include <QByteArray>
#include <QSize>

namespace pastrelo {

// Qt's SVG reader opens the files an <image> names, so an SVG from another program could make
// us read any file of the user's. Only pictures that name nothing outside themselves are
// decoded: every link a fragment ("#id") or a data: URL of raster bytes (PNG, JPEG, GIF, BMP,
// WebP; an embedded SVG would be read the same way). Main thread or any.
namespace SvgReferences {

bool isSelfContained(const QByteArray& svg);

// What an SVG is, from a reading of its text alone (Qt's SVG reader decodes every embedded
// picture just to tell its size). Safe when it names nothing outside itself; its size from the
// root element's width, height and viewBox; the pixels its embedded pictures declare in their
// headers, each of which has one. Seconds for a large document: not on the main thread.
struct Inspection {
    bool safe = false;
    QSize size;
    qint64 embeddedPixels = 0;
};
Inspection inspect(const QByteArray& svg);

} // namespace SvgReferences
} // namespace pastrelo
