/*
 * Decides from an SVG's text alone whether it refers to anything outside itself, and how large it
 * is. Both entry points run the same single pass, walk(), which returns false at the first
 * reference it refuses. inspect() hands it a result to fill in; isSelfContained() hands it none,
 * and sizes are then not worked out. Links go through embeddedBytes(), and PictureContent judges
 * the decoded bytes, so the media type a link declares has no say.
 */
#include "SvgReferences.h"

#include "Core/Storage/PictureContent.h"

#include <QXmlStreamReader>

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace pastrelo::SvgReferences {
namespace {

QByteArray embeddedBytes(QStringView link)
{
    if (!link.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = link.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // 5 is the length of "data:". In "data:image/png;base64,iVBO" the comma is at 21, so the
    // header is the 16 characters "image/png;base64" and the payload starts at 22.
    const QStringView header = link.mid(5, comma - 5);
    const QByteArray payload = link.mid(comma + 1).toLatin1();
    const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
    return base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload);
}

bool isRaster(PictureContent::Format format)
{
    return format != PictureContent::Format::none && format != PictureContent::Format::svg;
}

// A length of the root element in pixels as Qt's SVG reader counts them; a percentage of
// `whole`; negative when it is none.
double pixels(QStringView text, double whole)
{
    text = text.trimmed();
    struct Unit {
        const char* name;
        double factor;
    };
    static constexpr Unit units[] = {{"px", 1}, {"pt", 1.25}, {"pc", 15}, {"mm", 3.543307}, {"cm", 35.43307},
                                     {"in", 90}, {"em", 16}, {"ex", 8}, {"%", 0.01}};
    double factor = 1;
    for (const Unit& unit : units) {
        if (text.endsWith(QLatin1String(unit.name), Qt::CaseInsensitive)) {
            text.chop(qsizetype(std::strlen(unit.name)));
            // "50%" of 200 is 50 * (200 * 0.01) = 100. With no viewBox, `whole` is -1 and the same
            // text gives -0.5, which counts as none.
            factor = unit.name[0] == '%' ? whole * unit.factor : unit.factor;
            break;
        }
    }
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok) * factor;
    return ok && std::isfinite(value) && value > 0 ? value : -1;
}

QSize rootSize(const QXmlStreamAttributes& attributes)
{
    double boxWidth = -1;
    double boxHeight = -1;
    const QList<QStringView> box = attributes.value(QLatin1String("viewBox")).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (box.size() == 4) {
        boxWidth = pixels(box.at(2), 0);
        boxHeight = pixels(box.at(3), 0);
    }
    const QStringView widthText = attributes.value(QLatin1String("width"));
    const QStringView heightText = attributes.value(QLatin1String("height"));
    // The viewBox stands in for an absent or empty attribute, not for an unreadable one: that
    // gives -1 and an invalid size. "100%" with a viewBox of "0 0 24 24" gives 24.
    const double width = widthText.isEmpty() ? boxWidth : pixels(widthText, boxWidth);
    const double height = heightText.isEmpty() ? boxHeight : pixels(heightText, boxHeight);
    // Keeps the rounded-up values within int for the casts below.
    constexpr double most = std::numeric_limits<int>::max() / 2;
    if (width <= 0 || height <= 0 || width > most || height > most)
        return {};
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// Reads the document once; with `inspection`, sizes too.
bool walk(const QByteArray& svg, Inspection* inspection)
{
    QXmlStreamReader xml(svg);
    // As Qt's SVG reader reads it: prefixes as written, declared or not.
    xml.setNamespaceProcessing(false);
    bool root = true;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations()) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    return false;
            }
            break;
        case QXmlStreamReader::EntityReference:
            return false; // one the document does not define
        case QXmlStreamReader::ProcessingInstruction:
            // A style sheet link would be another file.
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                return false;
            break;
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (root && inspection)
                inspection->size = rootSize(attributes);
            root = false;
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QStringView name = attribute.qualifiedName();
                // With namespace processing off, the prefix is whatever the document wrote, so
                // "xlink:href" and "x:href" both count.
                if (name != QLatin1String("href") && !name.endsWith(QLatin1String(":href")))
                    continue;
                const QStringView link = attribute.value().trimmed();
                if (link.startsWith(QLatin1Char('#')))
                    continue;
                // An embedded SVG would be read the same way, unchecked: only raster bytes.
                const QByteArray bytes = embeddedBytes(link);
                const PictureContent::Format format = PictureContent::formatOf(bytes);
                if (!isRaster(format))
                    return false;
                if (!inspection)
                    continue;
                // Qt decodes each one whole while it reads the document: they count as pixels.
                const QSize size = PictureContent::headerSize(bytes, format);
                if (!size.isValid())
                    return false;
                // The cap keeps the sum from overflowing: at most 2^60 is carried over, and one
                // picture adds less than 2^62.
                inspection->embeddedPixels = std::min<qint64>(
                    inspection->embeddedPixels + qint64(size.width()) * size.height(), qint64(1) << 60);
            }
            break;
        }
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so malformed or cut-off text leaves the loop and
    // is refused here.
    return !xml.hasError();
}

} // namespace

bool isSelfContained(const QByteArray& svg)
{
    return walk(svg, nullptr);
}

Inspection inspect(const QByteArray& svg)
{
    Inspection inspection;
    // walk() must come first, as it sets the size. A document without a usable size can satisfy
    // isSelfContained() and still fail here. After a refusal the other fields may hold partial
    // results.
    inspection.safe = walk(svg, &inspection) && inspection.size.isValid();
    return inspection;
}

} // namespace pastrelo::SvgReferences
