#include "InputMonitor.h"

#include "XcbSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSocketNotifier>

#include <xcb/xinput.h>

#include <algorithm>

namespace pastrelo {
namespace {

constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;

} // namespace

struct InputMonitor::Connection {
    xcb::Connection xcb;
    std::uint8_t xinputOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

InputMonitor& InputMonitor::shared()
{
    static InputMonitor monitor;
    return monitor;
}

InputMonitor::InputMonitor(QObject* parent)
    : QObject(parent)
{
}

InputMonitor::~InputMonitor()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    closeConnection();
}

InputMonitor::Token InputMonitor::addGlobalMouseDownMonitor(MouseHandler handler)
{
    if (!m_connection && !openConnection())
        return 0;
    const Token token = m_nextToken++;
    m_mouseMonitors.push_back({token, std::move(handler)});
    return token;
}

InputMonitor::Token InputMonitor::addLocalKeyDownMonitor(KeyHandler handler)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return 0;
    if (!m_filterInstalled) {
        app->installEventFilter(this);
        m_filterInstalled = true;
    }
    const Token token = m_nextToken++;
    m_keyMonitors.push_back({token, std::move(handler)});
    return token;
}

void InputMonitor::removeMonitor(Token token)
{
    if (token == 0)
        return;
    std::erase_if(m_mouseMonitors, [token](const MouseMonitor& m) { return m.token == token; });
    std::erase_if(m_keyMonitors, [token](const KeyMonitor& m) { return m.token == token; });
    // Nobody listens: stop receiving every click of the desktop.
    if (m_mouseMonitors.empty())
        closeConnection();
    if (m_keyMonitors.empty() && m_filterInstalled) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_filterInstalled = false;
    }
}

void InputMonitor::deliverGlobalMouseDown(MouseButton button)
{
    // A handler may add or remove monitors: run over a snapshot of the tokens.
    std::vector<Token> tokens;
    for (const MouseMonitor& m : m_mouseMonitors)
        tokens.push_back(m.token);
    for (Token token : tokens) {
        const auto it = std::find_if(m_mouseMonitors.begin(), m_mouseMonitors.end(),
                                     [token](const MouseMonitor& m) { return m.token == token; });
        if (it == m_mouseMonitors.end())
            continue;
        MouseHandler handler = it->handler;
        if (handler)
            handler(button);
    }
}

bool InputMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (m_keyMonitors.empty())
        return false;
    // Qt hands a key event first to the window and then on to the focused item or widget;
    // watch it once, at the window.
    if (!watched->isWindowType())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // A monitor sees keys before the window's shortcuts could take them.
        event->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    // Newest monitor first, like nested recorders.
    std::vector<KeyHandler> handlers;
    for (auto it = m_keyMonitors.rbegin(); it != m_keyMonitors.rend(); ++it)
        handlers.push_back(it->handler);
    for (const KeyHandler& handler : handlers) {
        if (handler && handler(keyEvent))
            return true;
    }
    return false;
}

bool InputMonitor::openConnection()
{
    const QByteArray display = xcb::qtDisplayName();
    if (display.isEmpty())
        return false;
    auto connection = std::make_unique<Connection>();
    connection->xcb.reset(xcb_connect(display.constData(), nullptr));
    xcb_connection_t* c = connection->xcb.get();
    if (!c || xcb_connection_has_error(c))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    connection->xinputOpcode = extension->major_opcode;
    xcb::Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return false;

    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } selection{};
    selection.header.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.header.mask_len = 1;
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    xcb::Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, xcb::rootWindow(c), 1, &selection.header)));
    if (error)
        return false;

    connection->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, &InputMonitor::readEvents);
    m_connection = std::move(connection);
    return true;
}

void InputMonitor::closeConnection()
{
    if (!m_connection)
        return;
    // This may run inside the notifier's own signal: let it go on a later turn.
    if (QSocketNotifier* notifier = m_connection->notifier.release()) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_connection.reset(); // the selection ends with the connection
}

void InputMonitor::readEvents()
{
    if (!m_connection)
        return;
    xcb_connection_t* c = m_connection->xcb.get();
    std::vector<MouseButton> presses;
    while (xcb::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != m_connection->xinputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            continue;
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
        // Wheel steps arrive as buttons 4 to 7; only real presses count.
        if (raw->detail == kLeftButton)
            presses.push_back(MouseButton::left);
        else if (raw->detail == kRightButton)
            presses.push_back(MouseButton::right);
    }
    if (xcb_connection_has_error(c)) {
        closeConnection();
        return;
    }
    for (MouseButton button : presses) {
        if (!m_connection)
            break;
        deliverGlobalMouseDown(button);
    }
}

} // namespace pastrelo
