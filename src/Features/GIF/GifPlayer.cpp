#include "GifPlayer.h"

#include "GifThumbnail.h"

#include <QBuffer>
#include <QMovie>
#include <QQuickWindow>

namespace pastrelo {

GifPlayer::GifPlayer(QQuickItem* parent)
    : RoundedImageItem(parent)
{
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
    return m_movie && !m_movie->currentImage().isNull();
}

int GifPlayer::frameNumber() const
{
    return m_movie ? m_movie->currentFrameNumber() : -1;
}

qreal GifPlayer::thumbnailWidth() const
{
    return GifThumbnail::width(m_ratio, maxHeight());
}

void GifPlayer::reload()
{
    m_movie.reset();
    m_device.reset();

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
            connect(m_movie.get(), &QMovie::frameChanged, this, [this] {
                Q_EMIT frameChanged();
                update();
            });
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

void GifPlayer::updateRunning()
{
    const bool shown = isVisible() && window() && window()->isVisible();
    const bool run = m_movie && m_playing && shown;
    if (run == m_running)
        return;
    m_running = run;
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
        paintFitted(painter, m_movie->currentImage(), true, Corners::ofTheItem);
}

} // namespace pastrelo
