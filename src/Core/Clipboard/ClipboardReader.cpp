#include "ClipboardReader.h"

#include "ClipboardClassifier.h"
#include "RtfConverter.h"
#include "SvgReferences.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/Pasteboard.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pastrelo {

struct ClipboardReader::Context {
    const Pasteboard& pasteboard;
    QStringList types;
    std::optional<QString> sourceName;
    std::optional<QString> sourceBundleId;
    const AppSettings& settings;
    QStringList* writtenFiles;
    std::optional<LargeText>* largeText;
    QDateTime now;
    // Read once: another owner's text comes over the X connection at each read.
    mutable std::optional<std::optional<QByteArray>> plainBytes;
    mutable std::optional<std::optional<QString>> plainString;

    const std::optional<QByteArray>& bytes() const
    {
        if (!plainBytes)
            plainBytes = pasteboard.plainTextBytes();
        return *plainBytes;
    }

    const std::optional<QString>& string() const
    {
        if (!plainString) {
            const std::optional<QByteArray>& utf8 = bytes();
            plainString = utf8 ? std::optional<QString>(QString::fromUtf8(*utf8)) : std::nullopt;
        }
        return *plainString;
    }

    // A text that is long however it decodes (UTF-8 takes at most three bytes for a UTF-16 code
    // unit) is decoded on the worker that finishes it; here only its start is looked at.
    bool isLongText() const
    {
        return largeText && !plainString && bytes() && bytes()->size() >= 3 * largeTextLength;
    }

    // What the kind and the blank test need of a long text: its start, or the whole text where the
    // start does not settle them (it may be a link, or it is all spaces).
    std::optional<QString> start() const
    {
        const QString head = QString::fromUtf8(QByteArrayView(*bytes()).first(4096));
        const auto first = std::find_if(head.cbegin(), head.cend(), [](QChar c) { return !c.isSpace(); });
        const QStringView rest = QStringView(head).mid(first - head.cbegin());
        if (rest.size() < 6 || rest.startsWith(QLatin1String("http")) || rest.startsWith(QLatin1String("ftp:")))
            return string();
        return head;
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

// As trimmed().isEmpty(), without copying a long text.
bool isBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool isTooLarge(QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > ClipboardReader::maxPicturePixels;
}

void logTooLarge(QSize size)
{
    SystemLog::log(QStringLiteral("[Capture] A copied picture of %1 × %2 pixels is larger than the %3 million "
                                  "pixels kept; it is not stored")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(ClipboardReader::maxPicturePixels / 1'000'000));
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
                                                   const AppSettings& settings, QStringList* writtenFiles,
                                                   std::optional<Picture>* picture,
                                                   std::optional<LargeText>* largeText) const
{
    Context context{pasteboard,
                    pasteboard.types(),
                    sourceApp ? nonEmpty(sourceApp->localizedName) : std::nullopt,
                    sourceApp ? nonEmpty(sourceApp->bundleIdentifier) : std::nullopt,
                    settings,
                    writtenFiles,
                    largeText,
                    QDateTime::currentDateTime(),
                    std::nullopt,
                    std::nullopt};

    const ClipboardType kind = ClipboardClassifier::classify(
        context.types, [&context] { return context.isLongText() ? context.start() : context.string(); });
    switch (kind) {
    case ClipboardType::image: {
        // Checked here, not after reading, so that no file is written for a copy that is not kept.
        if (!settings.saveImages)
            return std::nullopt;
        std::optional<Picture> taken = takePicture(context);
        if (!taken)
            return std::nullopt;
        if (picture) {
            taken->hashes = m_hash(QByteArray()).has_value();
            *picture = std::move(taken);
            return std::nullopt;
        }
        PictureOutcome outcome = finishPicture(*taken, m_hash);
        for (const QString& path : std::as_const(outcome.writtenFiles))
            context.wrote(path);
        return std::move(outcome.item);
    }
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
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    QByteArray bytes(16 + rowBytes * image.height(), Qt::Uninitialized);
    char* out = bytes.data();
    // Tagged, so no text or GIF can have the same bytes as a picture.
    std::memcpy(out, "RGBA8888", 8);
    qToBigEndian<quint32>(static_cast<quint32>(image.width()), out + 8);
    qToBigEndian<quint32>(static_cast<quint32>(image.height()), out + 12);
    out += 16;
    // Converted a band at a time: a second whole copy of an 8K picture would be another 256 MiB.
    const bool asIs = image.format() == QImage::Format_RGBA8888;
    constexpr int band = 256;
    for (int top = 0; top < image.height(); top += band) {
        const int rows = std::min(band, image.height() - top);
        const QImage pixels = asIs ? image : image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_RGBA8888);
        const int first = asIs ? top : 0;
        for (int y = 0; y < rows; ++y, out += rowBytes)
            std::memcpy(out, pixels.constScanLine(first + y), static_cast<size_t>(rowBytes));
    }
    return bytes;
}

std::optional<QByteArray> ClipboardReader::contentHashInput(const ClipboardItem& item)
{
    switch (item.type) {
    case ClipboardType::image: {
        if (!item.imagePath)
            return std::nullopt;
        const std::optional<QByteArray> read =
            PictureContent::readMediaFile(*item.imagePath, PictureContent::maxMediaFileBytes);
        if (!read)
            return std::nullopt;
        const QByteArray& bytes = *read;
        // A GIF is kept byte for byte and hashed so; other pictures by their pixels.
        const PictureContent::Format format = PictureContent::formatOf(bytes);
        if (format == PictureContent::Format::gif)
            return bytes;
        if (format == PictureContent::Format::svg)
            return std::nullopt; // never stored so
        const QImage image = PictureContent::decode(bytes, format).image;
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

// The first picture offered in a readable form (a GIF type first; then PNG, TIFF and other image
// types), judged by what its bytes are, whatever type they were offered as. A raster picture is
// checked by its header; decoding, and reading an SVG, wait for finishPicture().
std::optional<ClipboardReader::Picture> ClipboardReader::takePicture(const Context& context) const
{
    QStringList order;
    for (const QLatin1String preferred :
         {ClipboardClassifier::gifType, ClipboardClassifier::pngType, ClipboardClassifier::tiffType}) {
        if (context.types.contains(QString(preferred)))
            order.append(QString(preferred));
    }
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    // Set here, on the main thread, before any worker's decoder reads it.
    FileStorage::applyImageAllocationLimit();
    for (const QString& type : context.types) {
        if (type.startsWith(QLatin1String("image/")) && !order.contains(type) && readable.contains(type.toLatin1()))
            order.append(type);
    }
    for (const QString& type : order) {
        std::optional<QByteArray> bytes = context.pasteboard.data(type);
        if (!bytes)
            continue;
        const PictureContent::Format format = PictureContent::formatOf(*bytes);
        if (format == PictureContent::Format::none)
            continue;
        if (format != PictureContent::Format::gif && format != PictureContent::Format::svg) {
            const QSize size = PictureContent::headerSize(*bytes, format);
            if (!size.isValid())
                continue;
            if (isTooLarge(size)) {
                logTooLarge(size);
                return std::nullopt;
            }
        }
        return Picture{std::move(*bytes), format, true, context.now, context.sourceName, context.sourceBundleId};
    }
    return std::nullopt;
}

ClipboardReader::PictureOutcome ClipboardReader::finishPicture(const Picture& picture, const HashFunction& hash)
{
    PictureOutcome outcome;
    const auto imageItem = [&picture](const QString& path, std::optional<QString> contentHash) {
        return ClipboardItem(QUuid::createUuid(), ClipboardType::image, picture.now, picture.now, std::nullopt, path,
                             std::nullopt, picture.sourceName, picture.sourceBundleId, false, false, false,
                             std::move(contentHash));
    };
    const auto hashOf = [&](const QByteArray& bytes) { return picture.hashes ? hash(bytes) : std::nullopt; };

    // An animated GIF is kept byte for byte.
    if (picture.format == PictureContent::Format::gif) {
        if (const std::optional<QString> path = FileStorage::saveGifData(picture.bytes)) {
            outcome.writtenFiles.append(*path);
            outcome.item = imageItem(*path, hashOf(picture.bytes));
        }
        return outcome;
    }

    QSize svgSize;
    if (picture.format == PictureContent::Format::svg) {
        const SvgReferences::Inspection svg = SvgReferences::inspect(picture.bytes);
        if (!svg.safe)
            return outcome;
        // Its embedded pictures are decoded whole as it is read: they count with it.
        const qint64 pixels = qint64(svg.size.width()) * svg.size.height() + svg.embeddedPixels;
        if (pixels > maxPicturePixels) {
            SystemLog::log(QStringLiteral("[Capture] A copied SVG of %1 × %2 pixels with %3 million pixels of embedded "
                                          "pictures is larger than the %4 million pixels kept; it is not stored")
                               .arg(svg.size.width())
                               .arg(svg.size.height())
                               .arg(svg.embeddedPixels / 1'000'000)
                               .arg(maxPicturePixels / 1'000'000));
            return outcome;
        }
        svgSize = svg.size;
    } else if (const QSize size = PictureContent::headerSize(picture.bytes, picture.format); isTooLarge(size)) {
        return outcome;
    }

    const PictureContent::Decoded decoded = PictureContent::decode(picture.bytes, picture.format, svgSize);
    if (decoded.timedOut) {
        SystemLog::log(QStringLiteral("[Capture] A copied picture took longer than %1 ms to decode; it is not stored")
                           .arg(PictureContent::decodeMilliseconds()));
        return outcome;
    }
    const QImage& image = decoded.image;
    // Without its file an image item would be an empty card: no picture, no item.
    if (image.isNull())
        return outcome;
    std::optional<QString> contentHash = hashOf(canonicalImageBytes(image));
    // A PNG is stored as it came: encoding a large picture again takes seconds and changes nothing.
    const bool keepsBytes = picture.format == PictureContent::Format::png && !decoded.transformed;
    const std::optional<QString> path = keepsBytes ? FileStorage::savePngData(picture.bytes, image)
                                                   : FileStorage::saveImage(image);
    if (!path)
        return outcome;
    outcome.writtenFiles.append(*path);
    outcome.item = imageItem(*path, std::move(contentHash));
    return outcome;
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
    if (context.isLongText())
        return longTextItem(context, type);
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
    const bool fieldEntry = ClipboardClassifier::isFieldEntryOrPassword(context.types, context.sourceBundleId);
    if (context.largeText && text.size() >= largeTextLength) {
        *context.largeText = LargeText{text, QByteArray(), type, fieldEntry, context.now, context.sourceName,
                                       context.sourceBundleId};
        return std::nullopt;
    }
    return makeTextItem(type, text, fieldEntry, context.now, context.sourceName, context.sourceBundleId, m_hash);
}

// A long text kept as the bytes it came in, for finishText() to decode off the main thread.
std::optional<ClipboardItem> ClipboardReader::longTextItem(const Context& context, ClipboardType type) const
{
    // Where its start does not settle its kind or blankness the whole text is decoded by now,
    // and it goes the usual way; otherwise that start has characters other than spaces.
    (void)context.start();
    if (context.plainString)
        return context.string() ? textItem(context, type, *context.string()) : std::nullopt;
    const bool fieldEntry = ClipboardClassifier::isFieldEntryOrPassword(context.types, context.sourceBundleId);
    *context.largeText = LargeText{QString(), *context.bytes(), type, fieldEntry, context.now, context.sourceName,
                                   context.sourceBundleId};
    return std::nullopt;
}

ClipboardItem ClipboardReader::finishText(LargeText& text, const HashFunction& hash)
{
    if (text.text.isNull()) {
        text.text = QString::fromUtf8(text.utf8);
        text.utf8 = QByteArray();
    }
    return makeTextItem(text.type, text.text, text.fieldEntry, text.now, text.sourceName, text.sourceBundleId, hash);
}

ClipboardItem ClipboardReader::makeTextItem(ClipboardType type, const QString& text, bool fieldEntry,
                                            const QDateTime& now, const std::optional<QString>& sourceName,
                                            const std::optional<QString>& sourceBundleId, const HashFunction& hash)
{
    const bool sensitive = fieldEntry || SensitiveDataDetector::containsSensitiveData(text);
    return ClipboardItem(QUuid::createUuid(), type, now, now, text, std::nullopt, std::nullopt, sourceName,
                         sourceBundleId, false, false, sensitive, hash(text.toUtf8()));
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
