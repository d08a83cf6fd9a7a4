#include "GifPlayer.h"

#include "GifThumbnail.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/PictureContent.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

namespace pastrelo {
namespace {

// A grid of GIF cards asks for many at once; two at a time leave the other workers free.
QThreadPool& decoders()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// The logical screen a GIF's header declares; invalid for bytes that are no GIF.
QSize canvasOf(const QByteArray& bytes)
{
    if (PictureContent::formatOf(bytes) != PictureContent::Format::gif || bytes.size() < 10)
        return {};
    return {qFromLittleEndian<quint16>(bytes.constData() + 6), qFromLittleEndian<quint16>(bytes.constData() + 8)};
}

} // namespace

GifPlayer::Frames GifPlayer::decodeFrames(const QByteArray& given, const QString& path, const Limits& limits)
{
    Frames result;
    std::optional<QByteArray> read;
    if (given.isEmpty() && !path.isEmpty())
        read = PictureContent::readMediaFile(path, PictureContent::maxMediaFileBytes);
    const QByteArray& bytes = given.isEmpty() ? (read ? *read : given) : given;
    result.canvas = canvasOf(bytes);
    if (!GifThumbnail::isDecodable(result.canvas))
        return result;

    // Kept at the size they are shown in device pixels, never larger than the GIF's own.
    const QSize box = QSizeF(GifThumbnail::width(GifThumbnail::ratio(result.canvas), limits.maxHeight),
                             limits.maxHeight).toSize().expandedTo(QSize(1, 1));
    const qint64 framePixels = qint64(result.canvas.width()) * result.canvas.height();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    FileStorage::applyImageAllocationLimit();
    QImageReader reader(&buffer, "gif");
    reader.setAutoDetectImageFormat(false);
    const int count = reader.imageCount();
    qint64 keptPixels = 0;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        ++result.decoded;
        QSize shown = frame.size().scaled(box, Qt::KeepAspectRatio).boundedTo(frame.size());
        const QImage kept = shown == frame.size() ? frame : frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result.frames.append({kept, std::max(reader.nextImageDelay(), 20)});
        keptPixels += qint64(kept.width()) * kept.height();
        const bool last = count > 0 && result.decoded >= count;
        if (last)
            break;
        if (clock.elapsed() > limits.budgetMilliseconds) {
            // Frames that cannot be kept up with: the first stands for the GIF.
            result.frames.resize(1);
            result.firstOnly = true;
            break;
        }
        if (result.decoded * framePixels >= limits.maxDecoded || keptPixels >= limits.maxKept) {
            result.partial = true;
            break;
        }
    }
    return result;
}

GifPlayer::GifPlayer(QQuickItem* parent)
    : RoundedImageItem(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GifPlayer::showNextFrame);
    updateImplicitSize();
}

GifPlayer::~GifPlayer() = default;

void GifPlayer::maxHeightDidChange()
{
    updateImplicitSize();
    // Frames are kept at the height shown.
    if (!m_data.isEmpty() || !m_filePath.isEmpty())
        reload();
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
    return !m_frames.isEmpty();
}

int GifPlayer::frameNumber() const
{
    return m_frames.isEmpty() ? -1 : m_index;
}

QImage GifPlayer::currentImage() const
{
    return m_frames.isEmpty() ? QImage() : m_frames.at(m_index).image;
}

qreal GifPlayer::thumbnailWidth() const
{
    return GifThumbnail::width(m_ratio, maxHeight());
}

void GifPlayer::reload()
{
    ++m_generation;
    m_timer.stop();
    m_frames.clear();
    m_index = 0;
    m_decodedFrames = 0;
    m_playsKept = false;
    m_firstOnly = false;
    m_decoding = false;

    // Bytes win over a file when both are given. Bytes tell their proportions at once; a file's
    // come with its frames.
    QSize canvas;
    if (!m_data.isEmpty())
        canvas = canvasOf(m_data);
    m_ratio = GifThumbnail::ratio(canvas);
    const bool decodes = !m_data.isEmpty() ? GifThumbnail::isDecodable(canvas) : !m_filePath.isEmpty();
    if (decodes) {
        m_decoding = true;
        const qreal pixelRatio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const Limits limits{m_maxDecoded, m_maxKept, m_budget, maxHeight() > 0 ? maxHeight() * pixelRatio : 100 * pixelRatio};
        auto* watcher = new QFutureWatcher<Frames>(this);
        const quint64 generation = m_generation;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation == m_generation)
                framesDecoded(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(&decoders(), &GifPlayer::decodeFrames, m_data,
                                             m_data.isEmpty() ? m_filePath : QString(), limits));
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

void GifPlayer::framesDecoded(Frames frames)
{
    m_decoding = false;
    m_frames = std::move(frames.frames);
    m_decodedFrames = frames.decoded;
    m_playsKept = frames.partial;
    m_firstOnly = frames.firstOnly;
    m_index = 0;
    if (m_data.isEmpty()) {
        const qreal ratio = GifThumbnail::ratio(frames.canvas);
        if (ratio != m_ratio) {
            m_ratio = ratio;
            Q_EMIT sourceChanged();
            updateImplicitSize();
        }
    }
    if (m_frames.isEmpty()) {
        if (m_running) {
            m_running = false;
            Q_EMIT isRunningChanged();
        }
    } else if (m_running && m_frames.size() > 1) {
        m_timer.start(m_frames.first().delay);
    }
    Q_EMIT frameChanged();
    update();
}

void GifPlayer::showNextFrame()
{
    if (m_frames.size() < 2)
        return;
    m_index = (m_index + 1) % static_cast<int>(m_frames.size());
    if (m_running)
        m_timer.start(m_frames.at(m_index).delay);
    Q_EMIT frameChanged();
    update();
}

void GifPlayer::updateRunning()
{
    const bool shown = isVisible() && window() && window()->isVisible();
    const bool run = (m_decoding || !m_frames.isEmpty()) && m_playing && shown;
    if (run == m_running)
        return;
    m_running = run;
    if (run && m_frames.size() > 1)
        m_timer.start(m_frames.at(m_index).delay);
    else
        m_timer.stop();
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
    if (!m_frames.isEmpty())
        paintFitted(painter, currentImage(), true, Corners::ofTheItem);
}

} // namespace pastrelo
