#include "GifURLThumbnailModel.h"

#include "GifSource.h"
#include "GifThumbnail.h"

#include <QPointer>

namespace pastrelo {

GifURLThumbnailModel::GifURLThumbnailModel(QObject* parent)
    : GifURLThumbnailModel(nullptr, parent)
{
}

GifURLThumbnailModel::GifURLThumbnailModel(GifSource* source, QObject* parent)
    : QObject(parent), m_source(source)
{
}

GifSource& GifURLThumbnailModel::source() const
{
    return m_source ? *m_source : GifSource::shared();
}

void GifURLThumbnailModel::setUrlString(const QString& urlString)
{
    if (urlString == m_urlString)
        return;
    m_urlString = urlString;
    ++m_generation;
    m_inFlight = false;
    m_gifData.clear();
    m_hasData = false;
    m_isLoading = true;
    Q_EMIT urlStringChanged();
    Q_EMIT stateChanged();
    if (m_active)
        load();
}

void GifURLThumbnailModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (active)
        load();
}

void GifURLThumbnailModel::setMaxHeight(qreal height)
{
    if (qFuzzyCompare(height, m_maxHeight))
        return;
    m_maxHeight = height;
    Q_EMIT maxHeightChanged();
}

qreal GifURLThumbnailModel::placeholderWidth() const
{
    return GifThumbnail::placeholderWidth(m_maxHeight);
}

void GifURLThumbnailModel::load()
{
    if (m_hasData || m_inFlight || m_urlString.isEmpty())
        return;
    if (std::optional<QByteArray> cached = source().cachedData(m_urlString)) {
        finish(m_generation, cached);
        return;
    }
    m_inFlight = true;
    QPointer<GifURLThumbnailModel> self(this);
    const quint64 generation = m_generation;
    source().loadGif(m_urlString, [self, generation](const std::optional<QByteArray>& bytes) {
        // One more turn of the event loop: a completion that runs inside loadGif (a cache that
        // filled meanwhile) must not change the state under load().
        if (self) {
            QMetaObject::invokeMethod(
                self, [self, generation, bytes] {
                    if (self)
                        self->finish(generation, bytes);
                },
                Qt::QueuedConnection);
        }
    });
}

void GifURLThumbnailModel::finish(quint64 generation, const std::optional<QByteArray>& bytes)
{
    if (generation != m_generation)
        return;
    m_inFlight = false;
    m_gifData = bytes.value_or(QByteArray());
    m_hasData = bytes.has_value();
    m_isLoading = false;
    Q_EMIT stateChanged();
}

} // namespace pastrelo
