#include "Compositing.h"

#include "XcbSupport.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace pastrelo::Compositing {

bool isManagerRunning()
{
    xcb_connection_t* connection = xcb::qtConnection();
    if (!connection)
        return false;
    int screen = 0;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->display())
        screen = DefaultScreen(x11->display());
    const QByteArray selection = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen);
    const xcb_atom_t atom = xcb::internAtom(connection, selection);
    if (atom == XCB_ATOM_NONE)
        return false;
    const xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace pastrelo::Compositing
