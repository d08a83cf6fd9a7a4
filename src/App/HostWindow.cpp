#include "HostWindow.h"

#include "Platform/SystemLog.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlError>

namespace pastrelo {

HostWindow::HostWindow(QQmlEngine* engine, QSize contentSize)
    : QQuickView(engine, nullptr)
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    // The root view is laid out at its final size before it is first shown.
    resize(contentSize);
}

bool HostWindow::loadRoot(const QUrl& source, const QVariantMap& initialProperties)
{
    setInitialProperties(initialProperties);
    setSource(source);
    if (status() == QQuickView::Error || !rootObject()) {
        const QList<QQmlError> problems = errors();
        for (const QQmlError& problem : problems)
            SystemLog::print(QStringLiteral("QML error: ") + problem.toString());
        return false;
    }
    return true;
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        Q_EMIT willClose();
        if (m_keepsOpenOnClose) {
            event->ignore();
            return true;
        }
    }
    const bool handled = QQuickView::event(event);
    // Qt Quick calls mousePressEvent() before it delivers the press to the items, so whether
    // an item took it can only be seen here, once delivery is over.
    if (event->type() == QEvent::MouseButtonPress)
        pressDelivered(static_cast<QMouseEvent*>(event));
    return handled;
}

void HostWindow::pressDelivered(QMouseEvent* event)
{
    m_dragOffset.reset();
    if (!m_movableByBackground || event->button() != Qt::LeftButton || event->points().isEmpty())
        return;
    // The event comes back accepted whatever happened; what tells is whether an item took the
    // press (a grab) or not.
    const QEventPoint& point = event->points().constFirst();
    if (!event->exclusiveGrabber(point) && event->passiveGrabbers(point).isEmpty())
        m_dragOffset = event->globalPosition().toPoint() - position();
}

void HostWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The window moves itself: window managers differ in whether they take over a drag begun
    // by a client (and none does without a title bar to grab).
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        setPosition(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QQuickView::mouseMoveEvent(event);
}

void HostWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragOffset && event->button() == Qt::LeftButton)
        m_dragOffset.reset();
    QQuickView::mouseReleaseEvent(event);
}

void HostWindow::moveEvent(QMoveEvent* event)
{
    QQuickView::moveEvent(event);
    Q_EMIT moved();
}

} // namespace pastrelo
