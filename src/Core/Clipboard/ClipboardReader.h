#pragma once

#include "Models/AppSettings.h"
#include "Models/ClipboardItem.h"
#include "Platform/Workspace.h"

#include <QByteArray>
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

    // The item for the current content, or none (unknown content, blank text, no image, no file
    // URL). Kinds whose save switch is off in `settings` give none before anything is written.
    // Paths of media files and file copies written for the item are added to *writtenFiles, so a
    // caller that drops the item can remove them again.
    std::optional<ClipboardItem> read(const Pasteboard& pasteboard, const std::optional<RunningApplication>& sourceApp,
                                      const AppSettings& settings, QStringList* writtenFiles = nullptr) const;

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
    // Decodes the first image the pasteboard offers in a readable form (PNG, TIFF, then other
    // image types); a null image when there is none.
    static QImage imageFromPasteboard(const Pasteboard& pasteboard);

private:
    struct Context;
    std::optional<ClipboardItem> readImage(const Context& context) const;
    std::optional<ClipboardItem> readRichText(const Context& context) const;
    std::optional<ClipboardItem> readText(const Context& context, ClipboardType type) const;
    std::optional<ClipboardItem> readFile(const Context& context) const;
    std::optional<ClipboardItem> textItem(const Context& context, ClipboardType type, const QString& text) const;

    HashFunction m_hash;
    bool m_defersFileCopies = false;
};

} // namespace pastrelo
