#include "ClipboardPanel.h"

#include "Platform/WindowStates.h"

#include <QSurfaceFormat>
#include <QTimer>

namespace pastrelo {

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
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive())
            return;
        // The server's focus reports trail a quick hide and show (the hot key pressed twice):
        // the focus-out of the hiding can arrive after the panel is shown again. Only a panel
        // that is shown and still not active once they have settled has lost the focus.
        QTimer::singleShot(resignSettling, this, [this] {
            if (isVisible() && !isActive())
                Q_EMIT resignedKey();
        });
    });
}

void ClipboardPanel::setTakesFocus(bool takesFocus)
{
    setFlag(Qt::WindowDoesNotAcceptFocus, !takesFocus);
}

} // namespace pastrelo
