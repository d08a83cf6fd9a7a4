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
        if (m_hidesOnClose) {
            event->ignore();
            hide();
            return true;
        }
    }
    return QQuickView::event(event);
}

void HostWindow::mousePressEvent(QMouseEvent* event)
{
    QQuickView::mousePressEvent(event);
    if (m_movableByBackground && !event->isAccepted() && event->button() == Qt::LeftButton) {
        startSystemMove();
        event->accept();
    }
}

void HostWindow::moveEvent(QMoveEvent* event)
{
    QQuickView::moveEvent(event);
    Q_EMIT moved();
}

} // namespace pastrelo
