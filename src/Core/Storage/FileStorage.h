#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace pastrelo::FileStorage {

// Media files beside the database: <data>/Pastrelo/Media/Images and <data>/Pastrelo/Media/Files,
// named by fresh upper-case UUIDs. Folders 0700, files 0600. Main thread.

std::optional<QString> saveImage(const QImage& image);      // PNG; path or none
std::optional<QString> saveGifData(const QByteArray& data); // bytes as given; path or none
std::optional<QString> copyFile(const QString& path);        // file or folder copy; path or none
std::optional<QImage> loadImage(const QString& path);        // through the image cache
void deleteFile(const QString& path);                        // drops the cache entry, then the file

QString imagesDirectory(); // empty when it cannot be made
QString filesDirectory();

// Tests: resolve the folders again (after XDG_DATA_HOME changed) and empty the image cache.
void resetForTesting();

} // namespace pastrelo::FileStorage
