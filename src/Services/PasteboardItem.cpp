/*
 * Chooses which forms of a stored item other programs are offered and encodes them as bytes. The
 * factories fill an item through its setters, which record in one order list when each kind first
 * appeared. Merging walks those lists to lay out a single clipboard content, with a slot per type,
 * and fills in text and files at the end; the forms of one item are a merge of that item alone. An
 * item with a picture carries the picture bytes ahead of its file forms.
 */
#include "PasteboardItem.h"

#include "Core/Storage/FileStorage.h"
#include "Core/Storage/PictureContent.h"
#include "GifLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <array>

namespace pastrelo {
namespace {

// Lower case and without the dot, because the lookup compares exactly; make() lower-cases the
// suffix first, so "PHOTO.JPG" matches as "jpg".
constexpr std::array<QLatin1StringView, 8> kImageExtensions{
    QLatin1StringView("png"), QLatin1StringView("jpg"), QLatin1StringView("jpeg"), QLatin1StringView("gif"),
    QLatin1StringView("webp"), QLatin1StringView("tiff"), QLatin1StringView("bmp"), QLatin1StringView("heic")};

// The file's bytes when they are of `format`, whatever its name says; a FIFO or device in its
// place gives none without waiting on it.
std::optional<QByteArray> readPicture(const QString& path, PictureContent::Format format)
{
    // No bytes and bytes of another format give the same empty result, so the caller goes on to
    // decode the file by its content instead.
    std::optional<QByteArray> bytes = PictureContent::readMediaFile(path, PictureContent::maxMediaFileBytes);
    if (!bytes || PictureContent::formatOf(*bytes) != format)
        return std::nullopt;
    return bytes;
}

// A null image gives none, so the result of a failed decode can be passed in unchecked.
std::optional<QByteArray> pngBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

// Each address is percent-encoded and ended with CR LF, the last one included, as the
// text/uri-list format requires.
QByteArray uriList(const QList<QUrl>& urls)
{
    QByteArray list;
    for (const QUrl& url : urls)
        list += url.toEncoded() + "\r\n";
    return list;
}

// The action word comes first and each address follows a line feed, with none at the end: two
// files give "copy", a line feed, the first address, a line feed, the second address.
QByteArray gnomeCopiedFiles(const QList<QUrl>& urls)
{
    QByteArray body("copy");
    for (const QUrl& url : urls)
        body += '\n' + url.toEncoded();
    return body;
}

} // namespace

void PasteboardItem::setString(const QString& text)
{
    // Only the first call takes a place in the order; a later one replaces the text where it
    // stands. An empty string counts as set, too.
    if (!m_text)
        m_order.append({Kind::text, {}});
    m_text = text;
}

void PasteboardItem::setFileURL(const QUrl& url)
{
    // A second call replaces the address, so an item holds at most one file and one order entry
    // for it.
    if (m_fileURLs.isEmpty())
        m_order.append({Kind::fileURL, {}});
    m_fileURLs = {url};
}

void PasteboardItem::setData(const QString& type, const QByteArray& data)
{
    // One entry per type: setting a type again swaps its bytes and keeps its place.
    for (PasteboardRepresentation& representation : m_data) {
        if (representation.type == type) {
            representation.data = data;
            return;
        }
    }
    // Both lists grow together: the order entry holds only the type, and merged() finds the bytes
    // in m_data by it.
    m_data.append({type, data});
    m_order.append({Kind::data, type});
}

QList<PasteboardRepresentation> PasteboardItem::representations() const
{
    // The separator is never used here, since a single item has at most one text.
    return merged({*this}, QString());
}

QList<PasteboardRepresentation> PasteboardItem::merged(const QList<PasteboardItem>& items, const QString& textSeparator)
{
    QStringList texts;
    QList<QUrl> urls;
    QList<PasteboardRepresentation> result;
    // Types in order of first appearance; text and files are filled in once all are known.
    qsizetype textSlot = -1;
    // Slots are indexes into the result, -1 until the kind appears. They stay valid because the
    // result is only appended to.
    qsizetype fileSlot = -1;
    for (const PasteboardItem& item : items) {
        if (item.m_text)
            texts.append(*item.m_text);
        urls.append(item.m_fileURLs);
        for (const Entry& entry : item.m_order) {
            switch (entry.kind) {
            case Kind::text:
                if (textSlot < 0) {
                    textSlot = result.size();
                    result.append({Pasteboard::kPlainTextType, {}});
                }
                break;
            case Kind::fileURL:
                // The two file forms are appended as neighbours; the filling step below finds the
                // second at fileSlot + 1, so nothing may come between them.
                if (fileSlot < 0) {
                    fileSlot = result.size();
                    result.append({Pasteboard::kUriListType, {}});
                    result.append({Pasteboard::kGnomeCopiedFilesType, {}});
                }
                break;
            case Kind::data: {
                // The first item with a type wins. Merging text "a", picture P, then picture Q
                // gives text/plain followed by image/png with the bytes of P; Q is left out.
                const bool present = std::any_of(result.cbegin(), result.cend(),
                                                 [&](const PasteboardRepresentation& r) { return r.type == entry.type; });
                if (!present) {
                    for (const PasteboardRepresentation& representation : item.m_data) {
                        if (representation.type == entry.type)
                            result.append(representation);
                    }
                }
                break;
            }
            }
        }
    }
    if (textSlot >= 0)
        result[textSlot].data = texts.join(textSeparator).toUtf8();
    if (fileSlot >= 0) {
        result[fileSlot].data = uriList(urls);
        result[fileSlot + 1].data = gnomeCopiedFiles(urls);
    }
    return result;
}

bool PasteboardItem::isImageExtension(const QString& lowerCaseExtension)
{
    return std::any_of(kImageExtensions.cbegin(), kImageExtensions.cend(),
                       [&](QLatin1StringView ext) { return lowerCaseExtension == ext; });
}

bool PasteboardItem::isPlainText(const ClipboardItem& item)
{
    // A path that is set rules the item out whatever its type says, while an empty text still
    // counts as text.
    return item.type != ClipboardType::image && item.type != ClipboardType::file && !item.imagePath && !item.filePath
        && item.text.has_value();
}

std::optional<PasteboardItem> PasteboardItem::makeSingle(const ClipboardItem& item)
{
    // An image path sends the item to make() even when its type is not image, so the picture is
    // not reduced to its text.
    if (item.text && item.type != ClipboardType::image && !item.imagePath) {
        PasteboardItem single;
        single.setString(*item.text);
        return single;
    }
    return make(item);
}

std::optional<PasteboardItem> PasteboardItem::make(const ClipboardItem& item)
{
    PasteboardItem result;
    // The image path takes precedence; the file path is looked at only when no image path is set.
    const std::optional<QString> path = item.imagePath ? item.imagePath : item.filePath;
    // A picture whose file could not be written yet is pasted from the bytes held for it; there
    // is no file to offer beside it.
    if (const std::optional<QByteArray> held = item.imagePath ? FileStorage::heldBytes(*item.imagePath) : std::nullopt) {
        if (item.imagePath->endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
            result.setData(kGifType, *held);
            if (const auto png = pngBytes(GifLoader::firstFrame(*held)))
                result.setData(kPngType, *png);
        } else {
            result.setData(kPngType, *held);
        }
        return result;
    }
    // A file that has since disappeared is skipped, which leaves the item's text, if any, as what
    // is offered.
    if (path && !path->isEmpty() && QFileInfo::exists(*path)) {
        const QFileInfo info(*path);
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        const QString ext = info.suffix().toLower();
        const bool imageFile = isImageExtension(ext);

        // A file item that is no picture is offered as a file only. Other types pointing at such a
        // file fall through to their text.
        if (item.type != ClipboardType::image && !imageFile) {
            if (item.type == ClipboardType::file) {
                result.setFileURL(url);
                return result;
            }
        } else {
            // Tells whether a picture form was stored; it decides below whether the item is
            // complete without its text.
            bool written = false;
            const std::optional<QByteArray> gif = ext == QLatin1String("gif") ? readPicture(*path, PictureContent::Format::gif) : std::nullopt;
            if (gif) {
                // The GIF unchanged for those who can play it, its first frame for the rest.
                result.setData(kGifType, *gif);
                if (const auto png = pngBytes(GifLoader::firstFrame(*gif)))
                    result.setData(kPngType, *png);
                written = true;
            } else {
                bool pngWritten = false;
                // A real PNG is passed on byte for byte, which spares decoding and encoding it
                // again.
                if (ext == QLatin1String("png")) {
                    if (const auto own = readPicture(*path, PictureContent::Format::png)) {
                        result.setData(kPngType, *own);
                        pngWritten = true;
                    }
                }
                written = pngWritten;
                // Reached by the other formats and by files whose content does not match their
                // name: a JPEG, even one named "a.png", is decoded and offered as PNG.
                if (!pngWritten) {
                    // By what the file holds, as everywhere a stored picture is decoded.
                    const std::optional<QImage> image = FileStorage::loadImage(*path);
                    if (const auto png = image ? pngBytes(*image) : std::nullopt) {
                        result.setData(kPngType, *png);
                        written = true;
                    }
                }
            }
            // Added after the picture so that the picture forms come first in the order. When no
            // picture could be made, the address stays in the result and the text joins it below.
            result.setFileURL(url);
            if (written)
                return result;
        }
    }
    if (item.text) {
        result.setString(*item.text);
        return result;
    }
    return std::nullopt;
}

} // namespace pastrelo
