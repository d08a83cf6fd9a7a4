#include "ClipboardReader.h"

#include "ClipboardClassifier.h"
#include "RtfConverter.h"
#include "SvgReferences.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/Pasteboard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace pastrelo {

struct ClipboardReader::Context {
    const Pasteboard& pasteboard;
    QStringList types;
    std::optional<QString> sourceName;
    std::optional<QString> sourceBundleId;
    const AppSettings& settings;
    QStringList* writtenFiles;
    QDateTime now;
    // Read once: another owner's text comes over the X connection at each read.
    mutable std::optional<std::optional<QString>> plainString;

    const std::optional<QString>& string() const
    {
        if (!plainString)
            plainString = pasteboard.string();
        return *plainString;
    }

    void wrote(const QString& path) const
    {
        if (writtenFiles)
            writtenFiles->append(path);
    }
};

namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Format from the content, not from the declared type: owners mislabel images.
    FileStorage::applyImageAllocationLimit();
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

ClipboardReader::ClipboardReader()
    : ClipboardReader([](const QByteArray& bytes) { return EncryptionService::shared().keyedContentHash(bytes); })
{
}

ClipboardReader::ClipboardReader(HashFunction hash)
    : m_hash(std::move(hash))
{
}

std::optional<ClipboardItem> ClipboardReader::read(const Pasteboard& pasteboard,
                                                   const std::optional<RunningApplication>& sourceApp,
                                                   const AppSettings& settings, QStringList* writtenFiles) const
{
    Context context{pasteboard,
                    pasteboard.types(),
                    sourceApp ? nonEmpty(sourceApp->localizedName) : std::nullopt,
                    sourceApp ? nonEmpty(sourceApp->bundleIdentifier) : std::nullopt,
                    settings,
                    writtenFiles,
                    QDateTime::currentDateTime(),
                    std::nullopt};

    const ClipboardType kind = ClipboardClassifier::classify(context.types, [&context] { return context.string(); });
    switch (kind) {
    case ClipboardType::image:
        // Checked here, not after reading, so that no file is written for a copy that is not kept.
        return settings.saveImages ? readImage(context) : std::nullopt;
    case ClipboardType::richText:
        return settings.saveText ? readRichText(context) : std::nullopt;
    case ClipboardType::url:
        return readText(context, ClipboardType::url);
    case ClipboardType::text:
        return settings.saveText ? readText(context, ClipboardType::text) : std::nullopt;
    case ClipboardType::file:
        return settings.saveFiles ? readFile(context) : std::nullopt;
    case ClipboardType::unknown:
        break;
    }
    return std::nullopt;
}

QByteArray ClipboardReader::canonicalImageBytes(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    QByteArray bytes;
    bytes.reserve(16 + rowBytes * pixels.height());
    // Tagged, so no text or GIF can have the same bytes as a picture.
    bytes.append("RGBA8888", 8);
    char size[8];
    qToBigEndian<quint32>(static_cast<quint32>(pixels.width()), size);
    qToBigEndian<quint32>(static_cast<quint32>(pixels.height()), size + 4);
    bytes.append(size, sizeof size);
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
    return bytes;
}

std::optional<QByteArray> ClipboardReader::contentHashInput(const ClipboardItem& item)
{
    switch (item.type) {
    case ClipboardType::image: {
        if (!item.imagePath)
            return std::nullopt;
        QFile file(*item.imagePath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        // A GIF is kept byte for byte and hashed so; other pictures by their pixels.
        if (item.imagePath->endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
            return bytes;
        const QImage image = decode(bytes);
        if (image.isNull())
            return std::nullopt;
        return canonicalImageBytes(image);
    }
    case ClipboardType::file:
        if (!item.filePath)
            return std::nullopt;
        return item.filePath->toUtf8();
    case ClipboardType::text:
    case ClipboardType::richText:
    case ClipboardType::url:
    case ClipboardType::unknown:
        break;
    }
    if (!item.text)
        return std::nullopt;
    return item.text->toUtf8();
}

QImage ClipboardReader::imageFromPasteboard(const Pasteboard& pasteboard)
{
    const QStringList types = pasteboard.types();
    QStringList order;
    for (const QLatin1String preferred : {ClipboardClassifier::pngType, ClipboardClassifier::tiffType}) {
        if (types.contains(QString(preferred)))
            order.append(QString(preferred));
    }
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& type : types) {
        if (type.startsWith(QLatin1String("image/")) && !order.contains(type) && readable.contains(type.toLatin1()))
            order.append(type);
    }
    for (const QString& type : order) {
        const std::optional<QByteArray> bytes = pasteboard.data(type);
        if (!bytes || bytes->isEmpty() || !SvgReferences::isSafeToDecode(*bytes))
            continue;
        QImage image = decode(*bytes);
        if (!image.isNull())
            return image;
    }
    return {};
}

std::optional<ClipboardItem> ClipboardReader::readImage(const Context& context) const
{
    const auto imageItem = [&context](const QString& path, std::optional<QString> hash) {
        return ClipboardItem(QUuid::createUuid(), ClipboardType::image, context.now, context.now, std::nullopt, path,
                             std::nullopt, context.sourceName, context.sourceBundleId, false, false, false,
                             std::move(hash));
    };

    // An animated GIF is kept byte for byte.
    if (context.types.contains(QString(ClipboardClassifier::gifType))) {
        const std::optional<QByteArray> gif = context.pasteboard.data(QString(ClipboardClassifier::gifType));
        if (gif && !gif->isEmpty()) {
            if (const std::optional<QString> path = FileStorage::saveGifData(*gif)) {
                context.wrote(*path);
                return imageItem(*path, m_hash(*gif));
            }
        }
    }

    const QImage image = imageFromPasteboard(context.pasteboard);
    if (image.isNull())
        return std::nullopt;
    // Without its file an image item would be an empty card, and every later copy of the same
    // picture would merge into it and be lost: no file, no item.
    const std::optional<QString> path = FileStorage::saveImage(image);
    if (!path)
        return std::nullopt;
    context.wrote(*path);
    return imageItem(*path, m_hash(canonicalImageBytes(image)));
}

std::optional<ClipboardItem> ClipboardReader::readRichText(const Context& context) const
{
    std::optional<QString> text;
    if (const std::optional<QByteArray> rtf = context.pasteboard.data(QString(ClipboardClassifier::rtfType))) {
        text = RtfConverter::plainText(*rtf);
        // A document with no characters of its own (only a picture, say) still has its plain string.
        if (text && isBlank(*text))
            text.reset();
    }
    if (!text)
        text = context.string();
    if (!text)
        return std::nullopt;
    return textItem(context, ClipboardType::richText, *text);
}

std::optional<ClipboardItem> ClipboardReader::readText(const Context& context, ClipboardType type) const
{
    const std::optional<QString>& text = context.string();
    if (!text)
        return std::nullopt;
    return textItem(context, type, *text);
}

std::optional<ClipboardItem> ClipboardReader::textItem(const Context& context, ClipboardType type,
                                                       const QString& text) const
{
    if (isBlank(text))
        return std::nullopt;
    const bool sensitive = ClipboardClassifier::isFieldEntryOrPassword(context.types, context.sourceBundleId)
        || SensitiveDataDetector::containsSensitiveData(text);
    return ClipboardItem(QUuid::createUuid(), type, context.now, context.now, text, std::nullopt, std::nullopt,
                         context.sourceName, context.sourceBundleId, false, false, sensitive, m_hash(text.toUtf8()));
}

std::optional<ClipboardItem> ClipboardReader::readFile(const Context& context) const
{
    const QList<QUrl> urls = context.pasteboard.fileURLs();
    if (urls.isEmpty())
        return std::nullopt;
    // Only the first of several copied files is kept.
    const QString ownPath = urls.first().toLocalFile();
    QString storedPath = ownPath;
    if (context.settings.fileStorageMode == FileStorageMode::copyContents && !m_defersFileCopies) {
        if (const std::optional<QString> copy = FileStorage::copyFile(ownPath)) {
            context.wrote(*copy);
            storedPath = *copy;
        }
    }
    const QString cleaned = QDir::cleanPath(ownPath);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    QString name = slash >= 0 ? cleaned.mid(slash + 1) : cleaned;
    if (name.isEmpty())
        name = cleaned; // the root folder
    return ClipboardItem(QUuid::createUuid(), ClipboardType::file, context.now, context.now, name, std::nullopt,
                         storedPath, context.sourceName, context.sourceBundleId, false, false, false,
                         m_hash(storedPath.toUtf8()));
}

} // namespace pastrelo
