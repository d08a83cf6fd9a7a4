#pragma once

#include "RoundedImageItem.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// An image of the history in a card: fitted inside the item with its proportions kept,
// against the leading edge, clipped to the item's rounded rectangle. The file is decoded off
// the main thread (through the media storage's image cache) at the height it is shown, and
// kept in a small cache of thumbnails so a card that comes back shows it at once.
//
// Its implicit height is the height the image takes at the item's width, at most maxHeight,
// known once it is decoded (0 until then); a file that cannot be read gives an implicit height
// of 0 and `failed`. The file is never opened on the main thread, not even for its header.
class ThumbnailView : public RoundedImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Centred across the width instead (the media grid's tiles).
    Q_PROPERTY(bool centred READ centred WRITE setCentred NOTIFY centredChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)

public:
    explicit ThumbnailView(QQuickItem* parent = nullptr);
    ~ThumbnailView() override;

    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool centred() const { return m_centred; }
    void setCentred(bool centred);
    bool isReady() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }

    // Thumbnails kept for cards that come back; tests empty it.
    static void clearCache();

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void pathChanged();
    void centredChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void maxHeightDidChange() override { reload(); }

private:
    void reload();
    void updateImplicitHeight();
    int decodeHeight() const;

    QString m_path;
    bool m_centred = false;
    QSize m_sourceSize;
    QImage m_image;
    bool m_failed = false;
    quint64 m_generation = 0;
};

} // namespace pastrelo
