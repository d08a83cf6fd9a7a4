#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <optional>

namespace pastrelo::FileStorage {

// Media files beside the database: <data>/Pastrelo/Media/Images and <data>/Pastrelo/Media/Files,
// named by fresh upper-case UUIDs. Folders 0700, files 0600. There is no fallback location: when
// the data folder cannot be made, media files are held in memory until it can.

// PNG; the path, or none when the image cannot be encoded. A file that cannot be written now (a
// full disk, a read-only or missing folder, a refused permission) is held in memory under its
// path until writeHeldFile() puts it on disk; the path is given all the same.
std::optional<QString> saveImage(const QImage& image);
// PNG bytes kept as they are (no second encoding); `image`, their decoding, goes to the image
// cache when it fits. Safe to call from a worker thread, as saveGifData() is.
std::optional<QString> savePngData(const QByteArray& png, const QImage& image = QImage());
std::optional<QString> saveGifData(const QByteArray& data); // bytes as given; otherwise the same
// Held files: written by the store before the row that names them.
bool isHeld(const QString& path);
std::optional<QByteArray> heldBytes(const QString& path);
// Puts a held file on disk, making the images folder again if it is missing: 0 when it is there
// now (or nothing was held), else the error number.
int writeHeldFile(const QString& path);
// File or folder copy. The path given may be a symbolic link: what it points to is copied, as the
// user copied that. Inside a folder nothing is read through a link: links are copied as links with
// their target text unchanged, and other special files (FIFOs, sockets, devices) are left out.
// Safe to call from a worker thread.
struct CopyLimits {
    qint64 maxBytes = -1;   // file contents in all; negative: no limit
    qint64 maxEntries = -1; // files, folders and links in all; negative: no limit
    const std::atomic<bool>* cancel = nullptr; // checked between entries and pieces
};
enum class CopyFailure { none, failed, tooLarge, cancelled };
std::optional<QString> copyFile(const QString& path);
// A copy that fails, passes a limit or is cancelled is removed again; *failure says which and
// *errorNumber what the system answered.
std::optional<QString> copyFile(const QString& path, const CopyLimits& limits, CopyFailure* failure = nullptr,
                                int* errorNumber = nullptr);
// A copy is "in flight" from the moment its name is taken until releaseCopy(): while it is being
// written, and after, until its item is in the history (or dropped). The media sweep leaves it
// alone meanwhile, however long ago its files were last changed. A failed copy is released by
// copyFile() itself. Any thread; `name` is the copy's own name in the files folder.
bool isCopyInFlight(const QString& name);
void releaseCopy(const QString& path); // nothing for a path that is no copy in flight
std::optional<QImage> loadImage(const QString& path);        // through the image cache

// The largest picture decoded anywhere in the program, in MiB of decoded pixels: room for an 8K
// by 8K picture in 32 bits (an 8K screenshot is ~133 MB); anything bigger is taken for a
// decompression bomb. Qt's own default (128 MB) would let capture store images that could then
// not be shown or pasted.
inline constexpr int imageAllocationLimitMB = 256;
// Puts that limit on every image decoder of the process (Qt keeps one for all); cheap to repeat.
void applyImageAllocationLimit();
void deleteFile(const QString& path);                        // drops the cache entry (or held bytes), then the file

QString imagesDirectory(); // empty when it cannot be made
QString filesDirectory();

// Cost units held by the image cache: width*height*4, at least 1024 (an image above the cache's
// whole budget is not kept).
qsizetype imageCacheTotalCost();

// Tests: resolve the folders again (after XDG_DATA_HOME changed) and empty the image cache.
void resetForTesting();

} // namespace pastrelo::FileStorage
