#include "ClipboardOwnerWatcher.h"

#include "XcbSupport.h"

#include <QCoreApplication>
#include <QPointer>

#include <xcb/xfixes.h>

namespace pastrelo {

ClipboardOwnerWatcher& ClipboardOwnerWatcher::shared()
{
    static QPointer<ClipboardOwnerWatcher> instance;
    if (!instance)
        instance = new ClipboardOwnerWatcher(QCoreApplication::instance());
    return *instance;
}

ClipboardOwnerWatcher::ClipboardOwnerWatcher(QObject* parent)
    : QObject(parent)
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return;
    xcb::Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    m_clipboard = xcb::internAtom(c, "CLIPBOARD");
    m_root = xcb::rootWindow(c);
    if (!version || version->major_version < 1 || m_clipboard == XCB_ATOM_NONE || m_root == XCB_WINDOW_NONE)
        return;
    // Selected on the root window, so our notices are told apart from Qt's, which come on its own window.
    const std::uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
    xcb::Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_xfixes_select_selection_input_checked(c, m_root, m_clipboard, mask)));
    if (error)
        return;
    m_notifyEvent = static_cast<std::uint8_t>(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    m_connection = c;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ClipboardOwnerWatcher::~ClipboardOwnerWatcher()
{
    if (QCoreApplication::instance() && m_connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ClipboardOwnerWatcher::hasNoOwner() const
{
    if (!m_connection)
        return false;
    xcb::Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return reply && reply->owner == XCB_WINDOW_NONE;
}

bool ClipboardOwnerWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_notifyEvent)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->window != m_root || notify->selection != m_clipboard)
        return false;
    switch (notify->subtype) {
    case XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER:
        ++m_generation;
        break;
    case XCB_XFIXES_SELECTION_EVENT_SELECTION_WINDOW_DESTROY:
    case XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE: {
        const std::uint64_t ended = m_generation;
        // The clipboard has no owner from here on: whatever comes next is another generation.
        ++m_generation;
        QMetaObject::invokeMethod(this, [this, ended] { Q_EMIT ownerVanished(ended); }, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    // Ours alone: Qt would take it for a second notice of a change it already saw on its own window.
    return true;
}

} // namespace pastrelo
