#include "ClipboardPanel.h"

#include "Platform/WindowStates.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace pastrelo {
namespace {

// On the render thread, with the scene graph's context current.
bool rasterisedOnCpu(QQuickWindow* window)
{
    const QSGRendererInterface* interface = window->rendererInterface();
    if (interface && interface->graphicsApi() == QSGRendererInterface::Software)
        return true;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const QByteArray renderer = name ? QByteArray(name).toLower() : QByteArray();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (renderer.contains(software))
            return true;
    }
    return false;
}

} // namespace

ClipboardPanel::ClipboardPanel(QQmlEngine* engine, QSize contentSize)
    : HostWindow(engine, contentSize)
{
    setTitle(title);
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setMovableByBackground(true);
    setKeepsOpenOnClose(true); // the delegate hides it, unless a prompt is running
    WindowStates::setOnAllWorkspaces(this, true);
    WindowStates::setState(this, QByteArrayLiteral("_NET_WM_STATE_SKIP_TASKBAR"), true);
    WindowStates::setState(this, QByteArrayLiteral("_NET_WM_STATE_SKIP_PAGER"), true);
    connect(
        this, &QQuickWindow::sceneGraphInitialized, this,
        [this] {
            const bool onCpu = rasterisedOnCpu(this);
            QMetaObject::invokeMethod(this, [this, onCpu] { setDrawsOnCpu(onCpu); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // One settling counts at a time: a showing or the focus coming back ends the one under way.
    connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
        ++m_lossGeneration;
        if (visible)
            m_sinceShown.start();
    });
    connect(this, &QWindow::activeChanged, this, [this] {
        const quint64 generation = ++m_lossGeneration;
        if (isActive())
            return;
        // The server's focus reports trail a quick hide and show (the hot key pressed twice, a
        // click elsewhere and a reopening): the focus-out of the hiding can arrive after the
        // panel is shown again. Only a panel that is shown and still not active once they have
        // settled has lost the focus.
        QTimer::singleShot(settlingForLoss(resignSettling), this, [this, generation] {
            if (generation == m_lossGeneration && isVisible() && !isActive())
                Q_EMIT resignedKey();
        });
    });
}

ClipboardPanel::~ClipboardPanel()
{
    // The window's own destructor still reports a hiding: not to the parts already gone.
    disconnect(this, nullptr, this, nullptr);
}

std::chrono::milliseconds ClipboardPanel::settlingForLoss(std::chrono::milliseconds settling) const
{
    if (!m_sinceShown.isValid())
        return settling;
    const auto left = focusGrace - std::chrono::milliseconds(m_sinceShown.elapsed());
    return std::max(settling, left);
}

void ClipboardPanel::setDrawsOnCpu(bool onCpu)
{
    if (onCpu == m_drawsOnCpu && m_rendererKnown)
        return;
    m_drawsOnCpu = onCpu;
    m_rendererKnown = true;
    Q_EMIT drawsOnCpuChanged();
}

bool ClipboardPanel::event(QEvent* event)
{
    if (!m_pointerTarget)
        return HostWindow::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF global = mouse->globalPosition();
        if (m_pointerTarget->isVisible() && m_pointerTarget->geometry().contains(global.toPoint())) {
            QMouseEvent passed(mouse->type(), m_pointerTarget->mapFromGlobal(global), global, mouse->button(),
                               mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
            QCoreApplication::sendEvent(m_pointerTarget.data(), &passed);
        }
        return true;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF global = wheel->globalPosition();
        if (m_pointerTarget->isVisible() && m_pointerTarget->geometry().contains(global.toPoint())) {
            QWheelEvent passed(m_pointerTarget->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(m_pointerTarget.data(), &passed);
        }
        return true;
    }
    default:
        return HostWindow::event(event);
    }
}

void ClipboardPanel::setTakesFocus(bool takesFocus)
{
    setFlag(Qt::WindowDoesNotAcceptFocus, !takesFocus);
}

} // namespace pastrelo
