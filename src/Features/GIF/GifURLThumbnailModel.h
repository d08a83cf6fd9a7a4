#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

class GifSource;

// The state of a GIF shown by its link (GifURLThumbnailView.qml): cache first, so a cached GIF
// shows at once without a spinner frame; otherwise one download through the GIF loader, a
// spinner while it runs and the film symbol after it failed. A failed link is tried again each
// time the view appears again (`active` turning true), without the spinner. Once the bytes are
// there no further load happens, until the view is given another link. Main thread only.
class GifURLThumbnailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString urlString READ urlString WRITE setUrlString NOTIFY urlStringChanged)
    // The view is on screen; each change to true is an appearance.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(qreal maxHeight READ maxHeight WRITE setMaxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(QByteArray gifData READ gifData NOTIFY stateChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(qreal placeholderWidth READ placeholderWidth NOTIFY maxHeightChanged)

public:
    explicit GifURLThumbnailModel(QObject* parent = nullptr);
    // A source of the test's own; null takes GifSource::shared() at each use.
    explicit GifURLThumbnailModel(GifSource* source, QObject* parent = nullptr);

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString& urlString);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    qreal maxHeight() const { return m_maxHeight; }
    void setMaxHeight(qreal height);

    QByteArray gifData() const { return m_gifData; }
    bool hasData() const { return m_hasData; }
    bool isLoading() const { return m_isLoading; }
    qreal placeholderWidth() const;

Q_SIGNALS:
    void urlStringChanged();
    void activeChanged();
    void maxHeightChanged();
    void stateChanged();

private:
    GifSource& source() const;
    void load();
    void finish(quint64 generation, const std::optional<QByteArray>& bytes);

    GifSource* m_source = nullptr;
    QString m_urlString;
    bool m_active = false;
    qreal m_maxHeight = 80;
    QByteArray m_gifData;
    bool m_hasData = false;
    bool m_isLoading = true;
    bool m_inFlight = false;
    // Bumped with every new link: an answer for an earlier link is dropped.
    quint64 m_generation = 0;
};

} // namespace pastrelo
