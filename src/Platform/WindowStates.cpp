#include "WindowStates.h"

#include "XcbSupport.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstring>

namespace pastrelo::WindowStates {
namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

const QByteArray kSticky = QByteArrayLiteral("_NET_WM_STATE_STICKY");

// Lives as a child of the window and writes its wanted states before each mapping.
class StateKeeper : public QObject {
public:
    explicit StateKeeper(QWindow* window)
        : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("pastrelo_window_states"));
        window->installEventFilter(this);
    }

    static StateKeeper* of(QWindow* window)
    {
        auto* keeper = window->findChild<StateKeeper*>(QStringLiteral("pastrelo_window_states"),
                                                        Qt::FindDirectChildrenOnly);
        return keeper ? keeper : new StateKeeper(window);
    }

    QSet<QByteArray> wanted;
    QSet<QByteArray> unwanted;
    bool allDesktops = false;

    // While unmapped: edit the property itself (Qt merges its own states into it at mapping).
    void writeBeforeMapping()
    {
        xcb_connection_t* c = xcb::qtConnection();
        if (!c || !m_window || !m_window->handle())
            return;
        const auto window = static_cast<xcb_window_t>(m_window->winId());
        const xcb_atom_t stateAtom = xcb::internAtom(c, "_NET_WM_STATE");
        QList<xcb_atom_t> atoms;
        if (const auto current = xcb::getProperty(c, window, stateAtom, XCB_ATOM_ATOM)) {
            if (current->format == 32) {
                atoms.resize(current->value.size() / qsizetype(sizeof(xcb_atom_t)));
                std::memcpy(atoms.data(), current->value.constData(), atoms.size() * sizeof(xcb_atom_t));
            }
        }
        for (const QByteArray& name : std::as_const(unwanted))
            atoms.removeAll(xcb::internAtom(c, name));
        for (const QByteArray& name : std::as_const(wanted)) {
            const xcb_atom_t a = xcb::internAtom(c, name);
            if (a != XCB_ATOM_NONE && !atoms.contains(a))
                atoms.append(a);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.constData());
        const xcb_atom_t desktopAtom = xcb::internAtom(c, "_NET_WM_DESKTOP");
        if (allDesktops) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktopAtom, XCB_ATOM_CARDINAL, 32, 1,
                                &kAllDesktops);
        } else {
            xcb_delete_property(c, window, desktopAtom);
        }
        xcb_flush(c);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes after the native window exists and before it is mapped.
        if (watched == m_window && event->type() == QEvent::Show)
            writeBeforeMapping();
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, xcb::rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// As the user's own choice (a pager's request), which a window manager grants over its rules
// against focus stealing.
void requestActivation(QWindow* window)
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || !window->handle())
        return;
    const auto current =
        xcb::cardinalProperty(c, xcb::rootWindow(c), xcb::internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    sendToRoot(c, static_cast<xcb_window_t>(window->winId()), xcb::internAtom(c, "_NET_ACTIVE_WINDOW"),
               {kSourcePager, XCB_CURRENT_TIME, current.value_or(XCB_WINDOW_NONE), 0, 0});
}

// A window manager drops a request for a window it does not manage yet: one shown just now (the
// panel of a start) asks once it is on the screen. A hide before that drops the request.
class ActivationWhenMapped : public QObject {
public:
    explicit ActivationWhenMapped(QWindow* window)
        : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("pastrelo_activation_when_mapped"));
        window->installEventFilter(this);
    }

    static ActivationWhenMapped* of(QWindow* window)
    {
        auto* waiting = window->findChild<ActivationWhenMapped*>(QStringLiteral("pastrelo_activation_when_mapped"),
                                                                 Qt::FindDirectChildrenOnly);
        return waiting ? waiting : new ActivationWhenMapped(window);
    }

    bool pending = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || !pending)
            return false;
        if (event->type() == QEvent::Hide)
            pending = false;
        else if (event->type() == QEvent::Expose && m_window->isExposed()) {
            pending = false;
            requestActivation(m_window);
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

bool windowManagerSupports(xcb_connection_t* c, const QByteArray& atomName)
{
    const xcb_atom_t wanted = xcb::internAtom(c, atomName);
    const auto supported = xcb::getProperty(c, xcb::rootWindow(c), xcb::internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported || supported->format != 32 || wanted == XCB_ATOM_NONE)
        return false;
    const qsizetype count = supported->value.size() / qsizetype(sizeof(xcb_atom_t));
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t a = XCB_ATOM_NONE;
        std::memcpy(&a, supported->value.constData() + i * qsizetype(sizeof a), sizeof a);
        if (a == wanted)
            return true;
    }
    return false;
}

bool isMapped(QWindow* window)
{
    return window->isVisible() && window->handle();
}

} // namespace

void setState(QWindow* window, const QByteArray& stateAtomName, bool enabled)
{
    if (!window)
        return;
    StateKeeper* keeper = StateKeeper::of(window);
    if (enabled) {
        keeper->wanted.insert(stateAtomName);
        keeper->unwanted.remove(stateAtomName);
    } else {
        keeper->wanted.remove(stateAtomName);
        keeper->unwanted.insert(stateAtomName);
    }
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || !isMapped(window))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    sendToRoot(c, id, xcb::internAtom(c, "_NET_WM_STATE"),
               {enabled ? kStateAdd : kStateRemove, xcb::internAtom(c, stateAtomName), 0, kSourcePager, 0});
}

void setOnAllWorkspaces(QWindow* window, bool enabled)
{
    if (!window)
        return;
    StateKeeper::of(window)->allDesktops = enabled;
    xcb_connection_t* c = xcb::qtConnection();
    // Some window managers know only the desktop number, and openbox even mistakes a request
    // about the sticky state: ask for it only where it is supported.
    if (!c || windowManagerSupports(c, kSticky))
        setState(window, kSticky, enabled);
    if (!c || !isMapped(window))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::uint32_t desktop = kAllDesktops;
    if (!enabled) {
        const auto current =
            xcb::cardinalProperty(c, xcb::rootWindow(c), xcb::internAtom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
        desktop = current.value_or(0);
    }
    sendToRoot(c, id, xcb::internAtom(c, "_NET_WM_DESKTOP"), {desktop, kSourcePager, 0, 0, 0});
}

QList<QByteArray> currentStates(const QWindow* window)
{
    QList<QByteArray> names;
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || !window || !window->handle())
        return names;
    const auto value = xcb::getProperty(c, static_cast<xcb_window_t>(window->winId()),
                                        xcb::internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (!value || value->format != 32)
        return names;
    const qsizetype count = value->value.size() / qsizetype(sizeof(xcb_atom_t));
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t a = XCB_ATOM_NONE;
        std::memcpy(&a, value->value.constData() + i * qsizetype(sizeof a), sizeof a);
        names.append(xcb::atomName(c, a));
    }
    return names;
}

void activateIgnoringOtherApps(QWindow* window)
{
    if (!window)
        return;
    window->raise();
    window->requestActivate();
    if (!window->handle())
        return;
    if (window->isExposed())
        requestActivation(window);
    else
        ActivationWhenMapped::of(window)->pending = true;
}

} // namespace pastrelo::WindowStates
