#pragma once

#include "Features/ClipboardHistory/RoundedImageItem.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QIODevice;
class QMovie;

namespace pastrelo {

// Plays a GIF, from bytes or from a file, scaled proportionally and centred inside the item,
// clipped to rounded corners. Its implicit size is the card thumbnail's: maxHeight high, as
// wide as the GIF's proportions give, between 30 and 220.
//
// Frames are decoded only while it plays, and it plays only while `playing` is set, the item
// is visible and its window is shown: a card scrolled away or a hidden panel decodes nothing.
// New bytes or a new file (a reused card) start the new GIF; the same bytes again change
// nothing, so redraws never restart the animation.
//
// Decoding is bounded over all frames, not only per frame: a GIF whose frames together pass
// maxDecodedPixels (thousands of large frames) is decoded once up to that total, its frames
// kept at the size they are shown, and then plays those in a loop without decoding again.
class GifPlayer : public RoundedImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray gifData READ gifData WRITE setGifData NOTIFY sourceChanged)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY sourceChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(int frameNumber READ frameNumber NOTIFY frameChanged)
    Q_PROPERTY(qreal ratio READ ratio NOTIFY sourceChanged)
    Q_PROPERTY(qreal thumbnailWidth READ thumbnailWidth NOTIFY sizeRulesChanged)

public:
    explicit GifPlayer(QQuickItem* parent = nullptr);
    ~GifPlayer() override;

    QByteArray gifData() const { return m_data; }
    void setGifData(const QByteArray& data);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);

    bool isRunning() const { return m_running; }
    bool hasFrame() const;
    int frameNumber() const;
    qreal ratio() const { return m_ratio; }
    qreal thumbnailWidth() const;

    void paint(QPainter* painter) override;

    static constexpr qint64 maxDecodedPixels = 200'000'000;
    // Frames kept for such a loop, in pixels as shown (a quarter of a gigabyte at most).
    static constexpr qint64 maxKeptPixels = 64'000'000;
    // Tests: other totals for GIFs loaded from now on.
    void setDecodeLimits(qint64 decodedPixels, qint64 keptPixels)
    {
        m_maxDecoded = decodedPixels;
        m_maxKept = keptPixels;
    }
    // Frames decoded since the GIF was loaded.
    qint64 decodedFrameCount() const { return m_decodedFrames; }
    // Decoding has ended at the bound; the kept frames play.
    bool playsKeptFrames() const { return m_playsKept; }

Q_SIGNALS:
    void sourceChanged();
    void playingChanged();
    void isRunningChanged();
    void frameChanged();
    void sizeRulesChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void maxHeightDidChange() override { updateImplicitSize(); }

private:
    void reload();
    void updateRunning();
    void updateImplicitSize();
    void movieFrameChanged();
    void showNextKeptFrame();
    QImage currentImage() const;

    QByteArray m_data;
    QString m_filePath;
    bool m_playing = true;
    bool m_running = false;
    qreal m_ratio = 1.33;

    struct KeptFrame {
        QImage image;
        int delay = 0;
    };
    qint64 m_maxDecoded = maxDecodedPixels;
    qint64 m_maxKept = maxKeptPixels;
    qint64 m_framePixels = 0;
    bool m_keepsFrames = false; // the whole GIF passes the bound: its first frames are kept
    qint64 m_decodedFrames = 0;
    qint64 m_keptPixels = 0;
    bool m_playsKept = false;
    QList<KeptFrame> m_kept;
    int m_keptIndex = 0;
    QTimer m_keptTimer;

    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<QMovie> m_movie;
    QPointer<QWindow> m_window;
};

} // namespace pastrelo
