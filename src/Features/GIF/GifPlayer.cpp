#include "GifPlayer.h"

#include "GifThumbnail.h"

#include <QBuffer>
#include <QMovie>
#include <QQuickWindow>

namespace pastrelo {

GifPlayer::GifPlayer(QQuickItem* parent)
    : RoundedImageItem(parent)
{
    m_keptTimer.setSingleShot(true);
    connect(&m_keptTimer, &QTimer::timeout, this, &GifPlayer::showNextKeptFrame);
    updateImplicitSize();
}

GifPlayer::~GifPlayer()
{
    // The movie reads from the device: it goes first.
    m_movie.reset();
    m_device.reset();
}

void GifPlayer::setGifData(const QByteArray& data)
{
    // Equal bytes are the same GIF: the animation goes on.
    if (data == m_data)
        return;
    m_data = data;
    reload();
}

void GifPlayer::setFilePath(const QString& path)
{
    if (path == m_filePath)
        return;
    m_filePath = path;
    reload();
}

void GifPlayer::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
    updateRunning();
}

bool GifPlayer::hasFrame() const
{
    return m_movie && !currentImage().isNull();
}

int GifPlayer::frameNumber() const
{
    if (m_playsKept)
        return m_keptIndex;
    return m_movie ? m_movie->currentFrameNumber() : -1;
}

QImage GifPlayer::currentImage() const
{
    if (m_playsKept)
        return m_kept.isEmpty() ? QImage() : m_kept.at(m_keptIndex).image;
    return m_movie ? m_movie->currentImage() : QImage();
}

qreal GifPlayer::thumbnailWidth() const
{
    return GifThumbnail::width(m_ratio, maxHeight());
}

void GifPlayer::reload()
{
    m_movie.reset();
    m_device.reset();
    m_keptTimer.stop();
    m_kept.clear();
    m_keptIndex = 0;
    m_keptPixels = 0;
    m_decodedFrames = 0;
    m_playsKept = false;
    m_keepsFrames = false;

    // Bytes win over a file when both are given. A file is played by its name: a movie made
    // on a file device loses its way when it loops back to the start.
    QSize canvas;
    if (!m_data.isEmpty()) {
        canvas = GifThumbnail::headerSize(m_data);
        if (GifThumbnail::isDecodable(canvas)) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(m_data);
            if (buffer->open(QIODevice::ReadOnly)) {
                m_device = std::move(buffer);
                m_movie = std::make_unique<QMovie>(m_device.get(), QByteArray());
            }
        }
    } else if (!m_filePath.isEmpty()) {
        canvas = GifThumbnail::headerSize(m_filePath);
        if (GifThumbnail::isDecodable(canvas))
            m_movie = std::make_unique<QMovie>(m_filePath);
    }
    m_ratio = GifThumbnail::ratio(canvas);

    if (m_movie) {
        m_movie->setCacheMode(QMovie::CacheNone);
        if (m_movie->isValid()) {
            m_framePixels = qint64(canvas.width()) * canvas.height();
            // The frame count comes from a scan of the blocks, without decoding; unknown counts as too many.
            const int frames = m_movie->frameCount();
            m_keepsFrames = frames <= 0 || m_framePixels * frames > m_maxDecoded;
            connect(m_movie.get(), &QMovie::frameChanged, this, &GifPlayer::movieFrameChanged);
            // The first frame shows even before (or without) playing.
            m_movie->jumpToFrame(0);
        } else {
            m_movie.reset();
        }
    }
    if (m_running) {
        m_running = false;
        Q_EMIT isRunningChanged();
    }
    Q_EMIT sourceChanged();
    Q_EMIT frameChanged();
    updateImplicitSize();
    updateRunning();
    update();
}

void GifPlayer::movieFrameChanged()
{
    ++m_decodedFrames;
    if (m_keepsFrames) {
        // Kept at the size it is shown in device pixels, never larger than the GIF's own.
        const qreal ratio = window() ? window()->devicePixelRatio() : 1.0;
        const QSizeF box = QSizeF(width() > 0 ? width() : implicitWidth(), height() > 0 ? height() : implicitHeight()) * ratio;
        const QImage frame = m_movie->currentImage();
        QSize shown = frame.size().scaled(box.toSize().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
        shown = shown.boundedTo(frame.size());
        const QImage kept = shown == frame.size() ? frame : frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_kept.append({kept, std::max(m_movie->nextFrameDelay(), 20)});
        m_keptPixels += qint64(kept.width()) * kept.height();
        const bool lastFrame = m_movie->frameCount() > 0 && m_movie->currentFrameNumber() + 1 >= m_movie->frameCount();
        if (!lastFrame
            && (m_decodedFrames * m_framePixels >= m_maxDecoded || m_keptPixels >= m_maxKept)) {
            // The bound: no more decoding; what was decoded plays on.
            m_playsKept = true;
            m_keptIndex = static_cast<int>(m_kept.size()) - 1;
            m_movie->stop();
            if (m_running)
                m_keptTimer.start(m_kept.last().delay);
        } else if (lastFrame) {
            // The whole GIF fitted after all: the movie plays it as any other.
            m_keepsFrames = false;
            m_kept.clear();
            m_keptPixels = 0;
        }
    }
    Q_EMIT frameChanged();
    update();
}

void GifPlayer::showNextKeptFrame()
{
    if (!m_playsKept || m_kept.isEmpty())
        return;
    m_keptIndex = (m_keptIndex + 1) % static_cast<int>(m_kept.size());
    if (m_running)
        m_keptTimer.start(m_kept.at(m_keptIndex).delay);
    Q_EMIT frameChanged();
    update();
}

void GifPlayer::updateRunning()
{
    const bool shown = isVisible() && window() && window()->isVisible();
    const bool run = m_movie && m_playing && shown;
    if (run == m_running)
        return;
    m_running = run;
    if (m_playsKept) {
        if (run)
            m_keptTimer.start(m_kept.at(m_keptIndex).delay);
        else
            m_keptTimer.stop();
        Q_EMIT isRunningChanged();
        return;
    }
    if (run) {
        if (m_movie->state() == QMovie::Paused)
            m_movie->setPaused(false);
        else
            m_movie->start();
    } else if (m_movie && m_movie->state() == QMovie::Running) {
        m_movie->setPaused(true);
    }
    Q_EMIT isRunningChanged();
}

void GifPlayer::updateImplicitSize()
{
    setImplicitSize(thumbnailWidth(), maxHeight());
    Q_EMIT sizeRulesChanged();
}

void GifPlayer::itemChange(ItemChange change, const ItemChangeData& value)
{
    RoundedImageItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        if (m_window)
            disconnect(m_window, nullptr, this, nullptr);
        m_window = value.window;
        if (m_window)
            connect(m_window, &QWindow::visibleChanged, this, &GifPlayer::updateRunning);
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateRunning();
}

void GifPlayer::paint(QPainter* painter)
{
    // Proportionally up or down, centred.
    if (m_movie)
        paintFitted(painter, currentImage(), true, Corners::ofTheItem);
}

} // namespace pastrelo
