#include "Compositing.h"

#include "XcbSupport.h"

#include <QByteArray>

namespace pastrelo::Compositing {

bool isActive()
{
    xcb_connection_t* connection = xcb::qtConnection();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int screenNumber = 0;
    // Qt's default screen is the one the display name names (":0.1"); most displays have one.
    const QByteArray display = xcb::qtDisplayName();
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screenNumber = display.mid(dot + 1).toInt();
    if (screenNumber < 0 || screenNumber >= xcb_setup_roots_length(setup))
        screenNumber = 0;
    const xcb_atom_t selection = xcb::internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber), true);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace pastrelo::Compositing
