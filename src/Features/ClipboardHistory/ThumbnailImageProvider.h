#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

namespace pastrelo {

// Images of the history for the cards, at the size they are shown: taken from the media
// storage's image cache (or decoded into it) and scaled down, off the main thread.
// Image { source: ThumbnailImageProvider.sourceFor(path); sourceSize.height: 80 }
class ThumbnailImageProvider : public QQuickImageProvider {
public:
    static QString providerId(); // "pastrelo-thumbnail"
    // The image:// address of a media file.
    static QUrl sourceFor(const QString& path);
    // Adds the provider to an engine that has none yet.
    static void installInto(QQmlEngine& engine);

    ThumbnailImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace pastrelo
