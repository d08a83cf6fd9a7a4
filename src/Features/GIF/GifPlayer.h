#pragma once

#include "Features/ClipboardHistory/RoundedImageItem.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pastrelo {

// Plays a GIF, from bytes or from a file, scaled proportionally and centred inside the item,
// clipped to rounded corners. Its implicit size is the card thumbnail's: maxHeight high, as
// wide as the GIF's proportions give, between 30 and 220.
//
// Frames are decoded once, off the main thread, and kept at the size they are shown; the GIF
// then plays those in a loop while `playing` is set, the item is visible and its window is
// shown. A file is read off the main thread as well, by what it holds: only a GIF is played
// (a FIFO or device in its place is never waited on). New bytes or a new file (a reused card)
// start the new GIF; the same bytes again change nothing, so redraws never restart it.
//
// Decoding is bounded over all frames, not only per frame: a GIF whose frames together pass
// maxDecodedPixels (thousands of large frames) is decoded up to that total and plays the frames
// it has; one whose decoding takes longer than decodeBudgetMilliseconds shows its first frame.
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
    static constexpr int decodeBudgetMilliseconds = 3000;
    // Frames kept for such a loop, in pixels as shown (a quarter of a gigabyte at most).
    static constexpr qint64 maxKeptPixels = 64'000'000;
    // Tests: other totals for GIFs loaded from now on.
    void setDecodeLimits(qint64 decodedPixels, qint64 keptPixels, int budgetMilliseconds = decodeBudgetMilliseconds)
    {
        m_maxDecoded = decodedPixels;
        m_maxKept = keptPixels;
        m_budget = budgetMilliseconds;
    }
    // Frames decoded since the GIF was loaded.
    qint64 decodedFrameCount() const { return m_decodedFrames; }
    // Decoding ended at the bound before the last frame; the frames it has play.
    bool playsKeptFrames() const { return m_playsKept; }
    // Decoding took longer than its budget: the first frame stands still.
    bool showsFirstFrameOnly() const { return m_firstOnly; }

    struct KeptFrame {
        QImage image;
        int delay = 0;
    };
    struct Frames {
        QSize canvas;
        QList<KeptFrame> frames;
        qint64 decoded = 0;
        bool partial = false;
        bool firstOnly = false;
    };
    struct Limits {
        qint64 maxDecoded = maxDecodedPixels;
        qint64 maxKept = maxKeptPixels;
        int budgetMilliseconds = decodeBudgetMilliseconds;
        qreal maxHeight = 0; // frames are kept at most this high (device pixels) and 220 wide
    };
    // The decoding itself, for worker threads: from `bytes`, or else from the file at `path`.
    static Frames decodeFrames(const QByteArray& bytes, const QString& path, const Limits& limits);

Q_SIGNALS:
    void sourceChanged();
    void playingChanged();
    void isRunningChanged();
    void frameChanged();
    void sizeRulesChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void maxHeightDidChange() override;

private:
    void reload();
    void framesDecoded(Frames frames);
    void updateRunning();
    void updateImplicitSize();
    void showNextFrame();
    QImage currentImage() const;

    QByteArray m_data;
    QString m_filePath;
    bool m_playing = true;
    bool m_running = false;
    qreal m_ratio = 1.33;

    qint64 m_maxDecoded = maxDecodedPixels;
    qint64 m_maxKept = maxKeptPixels;
    int m_budget = decodeBudgetMilliseconds;
    quint64 m_generation = 0;
    bool m_decoding = false;
    qint64 m_decodedFrames = 0;
    bool m_playsKept = false;
    bool m_firstOnly = false;
    QList<KeptFrame> m_frames;
    int m_index = 0;
    QTimer m_timer;
    QPointer<QWindow> m_window;
};

} // namespace pastrelo
