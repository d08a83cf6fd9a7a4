#pragma once

#include "Core/Storage/PictureContent.h"
#include "Models/AppSettings.h"
#include "Models/ClipboardItem.h"
#include "Platform/Workspace.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace pastrelo {

class Pasteboard;

// Turns what is on the pasteboard into at most one history item: decides its kind, takes its
// text, saves image bytes or a private file copy, flags text that looks sensitive and fills in
// the content hash. Keeps no state between calls. Main thread.
class ClipboardReader {
public:
    // The stored content hash of some bytes; none when it cannot be computed.
    using HashFunction = std::function<std::optional<QString>(const QByteArray&)>;

    // The default hash is the keyed hash of the encryption service: a plain hash of a short
    // secret beside its encrypted text would give the secret away.
    ClipboardReader();
    explicit ClipboardReader(HashFunction hash);

    // The largest picture kept, in pixels: an 8K by 8K picture (an 8K screenshot has half as
    // many), the most the image decoders are allowed to allocate (FileStorage). A larger one is
    // refused from its header, with a log line, before anything is decoded.
    static constexpr qint64 maxPicturePixels = qint64(8192) * 8192;

    // A copied picture taken off the pasteboard and judged by its content, not decoded yet (nor
    // an SVG read: that takes seconds for some).
    struct Picture {
        QByteArray bytes;
        PictureContent::Format format = PictureContent::Format::none;
        bool hashes = true; // false: the hash cannot be made now (no key); the item comes without
        QDateTime now;
        std::optional<QString> sourceName;
        std::optional<QString> sourceBundleId;
    };
    struct PictureOutcome {
        std::optional<ClipboardItem> item;
        QStringList writtenFiles;
    };

    // From this many UTF-16 code units a copied text is checked and hashed off the main thread:
    // hashing a log of tens of megabytes takes a good part of a second.
    static constexpr qsizetype largeTextLength = 256 * 1024;
    // A long copied text taken off the pasteboard, its sensitivity and hash not worked out yet.
    struct LargeText {
        QString text; // null while the text is still `utf8` (finishText() decodes it)
        QByteArray utf8;
        ClipboardType type = ClipboardType::text;
        bool fieldEntry = false; // a concealed marker type or a password-manager source
        QDateTime now;
        std::optional<QString> sourceName;
        std::optional<QString> sourceBundleId;
    };

    // The item for the current content, or none (unknown content, blank text, no image, no file
    // URL). Kinds whose save switch is off in `settings` give none before anything is written.
    // Paths of media files and file copies written for the item are added to *writtenFiles, so a
    // caller that drops the item can remove them again. With `picture` given, a picture copy is
    // not decoded here: its bytes go to *picture (and no item is returned), for finishPicture().
    // With `largeText` given, so does a text of largeTextLength or more, for finishText().
    std::optional<ClipboardItem> read(const Pasteboard& pasteboard, const std::optional<RunningApplication>& sourceApp,
                                      const AppSettings& settings, QStringList* writtenFiles = nullptr,
                                      std::optional<Picture>* picture = nullptr,
                                      std::optional<LargeText>* largeText = nullptr) const;
    // The item of a long text, as read() makes it of a short one; decodes text.utf8 into
    // text.text first. Safe on a worker thread.
    static ClipboardItem finishText(LargeText& text, const HashFunction& hash);
    // Checks an SVG, decodes, hashes and saves a picture: a GIF byte for byte, others as PNG (PNG
    // bytes as they came). A decoding past PictureContent::decodeMilliseconds() is refused.
    // Safe on a worker thread; takes seconds for the largest pictures.
    static PictureOutcome finishPicture(const Picture& picture, const HashFunction& hash);
    const HashFunction& hashFunction() const { return m_hash; }

    // In "Copy file contents" mode, leave the private copy to the caller (it can be large): the
    // item then refers to the file's own path, hashed over that path.
    void setDefersFileCopies(bool defers) { m_defersFileCopies = defers; }
    // The stored content hash of some bytes; none when it cannot be computed now.
    std::optional<QString> contentHash(const QByteArray& bytes) const { return m_hash(bytes); }
    // The bytes an item's content hash is computed over, rebuilt from the item itself: its text,
    // the path of its file, or its image file's content. None when they cannot be had (an image
    // file that is gone or does not decode).
    static std::optional<QByteArray> contentHashInput(const ClipboardItem& item);

    // A fixed byte form of an image's pixels (RGBA, 8 bits each, row by row, after its size),
    // the same for the same picture however it was encoded.
    static QByteArray canonicalImageBytes(const QImage& image);

private:
    struct Context;
    std::optional<Picture> takePicture(const Context& context) const;
    std::optional<ClipboardItem> readRichText(const Context& context) const;
    std::optional<ClipboardItem> readText(const Context& context, ClipboardType type) const;
    std::optional<ClipboardItem> readFile(const Context& context) const;
    std::optional<ClipboardItem> textItem(const Context& context, ClipboardType type, const QString& text) const;
    std::optional<ClipboardItem> longTextItem(const Context& context, ClipboardType type) const;
    static ClipboardItem makeTextItem(ClipboardType type, const QString& text, bool fieldEntry, const QDateTime& now,
                                      const std::optional<QString>& sourceName,
                                      const std::optional<QString>& sourceBundleId, const HashFunction& hash);

    HashFunction m_hash;
    bool m_defersFileCopies = false;
};

} // namespace pastrelo
