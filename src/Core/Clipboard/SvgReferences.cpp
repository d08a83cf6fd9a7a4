#include "SvgReferences.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <QXmlStreamReader>

namespace pastrelo::SvgReferences {
namespace {

bool isRasterSignature(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("GIF87a")
        || bytes.startsWith("GIF89a") || bytes.startsWith("BM")
        || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

bool isEmbeddedRaster(QStringView link)
{
    if (!link.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    const qsizetype comma = link.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QStringView header = link.mid(5, comma - 5);
    const QByteArray payload = link.mid(comma + 1).toLatin1();
    const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
    return isRasterSignature(base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload));
}

} // namespace

bool isSafeToDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader(&buffer).format();
    if (format == "svgz")
        return false;
    return format != "svg" || isSelfContained(bytes);
}

bool isSelfContained(const QByteArray& svg)
{
    QXmlStreamReader xml(svg);
    // As Qt's SVG reader reads it: prefixes as written, declared or not.
    xml.setNamespaceProcessing(false);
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
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name != QLatin1String("href") && !name.endsWith(QLatin1String(":href")))
                    continue;
                const QStringView link = attribute.value().trimmed();
                if (!link.startsWith(QLatin1Char('#')) && !isEmbeddedRaster(link))
                    return false;
            }
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}

} // namespace pastrelo::SvgReferences
