#include "X11SelectionReader.h"

#include "XcbSupport.h"

#include <QDeadlineTimer>
#include <QHash>

#include <poll.h>

#include <cstring>
#include <functional>

namespace pastrelo {

struct X11SelectionReader::State {
    xcb::Connection connection;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    QHash<QByteArray, xcb_atom_t> atomsByName;
    QHash<xcb_atom_t, QByteArray> namesByAtom;

    xcb_atom_t atom(const QByteArray& name)
    {
        auto it = atomsByName.constFind(name);
        if (it != atomsByName.constEnd())
            return *it;
        const xcb_atom_t value = xcb::internAtom(connection.get(), name);
        if (value != XCB_ATOM_NONE) {
            atomsByName.insert(name, value);
            namesByAtom.insert(value, name);
        }
        return value;
    }

    // Names of many atoms with one round trip's worth of waiting (atoms never change meaning).
    QList<QByteArray> names(const QList<xcb_atom_t>& atoms)
    {
        QHash<xcb_atom_t, xcb_get_atom_name_cookie_t> pending;
        for (const xcb_atom_t a : atoms) {
            if (a != XCB_ATOM_NONE && !namesByAtom.contains(a) && !pending.contains(a))
                pending.insert(a, xcb_get_atom_name(connection.get(), a));
        }
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
            xcb::Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection.get(), it.value(), nullptr));
            if (!reply)
                continue;
            const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            namesByAtom.insert(it.key(), name);
            atomsByName.insert(name, it.key());
        }
        QList<QByteArray> result;
        for (const xcb_atom_t a : atoms) {
            const auto it = namesByAtom.constFind(a);
            if (it != namesByAtom.constEnd())
                result.append(*it);
        }
        return result;
    }

    // Waits for an event that matches; nullptr at the deadline or when the connection breaks.
    xcb::Reply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches,
                                            const QDeadlineTimer& deadline)
    {
        xcb_flush(connection.get());
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(connection.get())) {
                xcb::Reply<xcb_generic_event_t> event(raw);
                if (matches(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(connection.get()))
                return nullptr;
            const qint64 remaining = deadline.remainingTime();
            if (remaining == 0)
                return nullptr;
            pollfd descriptor{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(remaining < 0 ? 1000 : remaining));
        }
    }

    void discardPendingEvents()
    {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection.get()))
            std::free(raw);
    }
};

X11SelectionReader::X11SelectionReader(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

X11SelectionReader::~X11SelectionReader()
{
    disconnect();
}

bool X11SelectionReader::connect()
{
    if (m_state && !xcb_connection_has_error(m_state->connection.get()))
        return true;
    disconnect();
    auto state = std::make_unique<State>();
    state->connection.reset(xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr));
    if (!state->connection || xcb_connection_has_error(state->connection.get()))
        return false;
    xcb_connection_t* c = state->connection.get();
    const xcb_window_t root = xcb::rootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return false;
    state->window = xcb_generate_id(c);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, state->window, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    state->clipboard = state->atom("CLIPBOARD");
    state->property = state->atom("PASTRELO_SELECTION");
    state->incr = state->atom("INCR");
    if (state->clipboard == XCB_ATOM_NONE || state->property == XCB_ATOM_NONE || state->incr == XCB_ATOM_NONE)
        return false;
    m_state = std::move(state);
    return true;
}

void X11SelectionReader::disconnect()
{
    if (m_state && m_state->window != XCB_WINDOW_NONE && !xcb_connection_has_error(m_state->connection.get()))
        xcb_destroy_window(m_state->connection.get(), m_state->window);
    m_state.reset();
}

bool X11SelectionReader::isAvailable()
{
    return connect();
}

std::uint32_t X11SelectionReader::owner()
{
    if (!connect())
        return XCB_WINDOW_NONE;
    xcb_connection_t* c = m_state->connection.get();
    xcb::Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_state->clipboard), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

X11SelectionReader::Result X11SelectionReader::read(const QByteArray& target)
{
    Result result;
    if (!connect())
        return result;
    State& s = *m_state;
    xcb_connection_t* c = s.connection.get();
    const xcb_atom_t targetAtom = s.atom(target);
    if (targetAtom == XCB_ATOM_NONE)
        return result;
    if (owner() == XCB_WINDOW_NONE) {
        result.status = Status::NoOwner;
        return result;
    }

    // Leftovers of an earlier request that was given up must not be taken for this answer.
    s.discardPendingEvents();
    xcb_delete_property(c, s.window, s.property);
    xcb_convert_selection(c, s.window, s.clipboard, targetAtom, s.property, XCB_CURRENT_TIME);

    const auto notify = s.waitFor(
        [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return n->requestor == s.window && n->selection == s.clipboard && n->target == targetAtom;
        },
        QDeadlineTimer(m_timeouts.answer));
    if (!notify) {
        result.status = xcb_connection_has_error(c) ? Status::Failed : Status::TimedOut;
        if (result.status == Status::Failed)
            disconnect();
        return result;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE) {
        result.status = Status::Refused;
        return result;
    }

    auto first = xcb::getProperty(c, s.window, s.property, XCB_GET_PROPERTY_TYPE_ANY, true, m_maxBytes);
    if (!first) {
        // Gone already, or bigger than we take: either way nothing usable arrived.
        result.status = Status::Refused;
        xcb_delete_property(c, s.window, s.property);
        xcb_flush(c);
        return result;
    }
    if (first->type != s.incr) {
        xcb_flush(c);
        result.status = Status::Ok;
        result.type = s.names({first->type}).value(0);
        result.data = std::move(first->value);
        return result;
    }

    // Incremental transfer: the owner writes the next piece each time we delete the property,
    // and a piece of length zero ends it.
    QByteArray data;
    xcb_atom_t pieceType = XCB_ATOM_NONE;
    for (;;) {
        const auto event = s.waitFor(
            [&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == s.window && p->atom == s.property && p->state == XCB_PROPERTY_NEW_VALUE;
            },
            QDeadlineTimer(m_timeouts.transferStall));
        if (!event) {
            result.status = xcb_connection_has_error(c) ? Status::Failed : Status::TimedOut;
            if (result.status == Status::Failed)
                disconnect();
            else
                xcb_delete_property(c, s.window, s.property);
            return result;
        }
        auto piece = xcb::getProperty(c, s.window, s.property, XCB_GET_PROPERTY_TYPE_ANY, true, m_maxBytes);
        if (!piece)
            continue;  // a notification for a value we already took
        if (piece->value.isEmpty())
            break;
        if (data.size() + piece->value.size() > m_maxBytes) {
            // Give up; the owner ends its side of the transfer with its own time-out.
            result.status = Status::TooLarge;
            xcb_flush(c);
            return result;
        }
        pieceType = piece->type;
        data.append(piece->value);
    }
    xcb_flush(c);
    result.status = Status::Ok;
    result.type = pieceType == XCB_ATOM_NONE ? QByteArray() : s.names({pieceType}).value(0);
    result.data = std::move(data);
    return result;
}

X11SelectionReader::Result X11SelectionReader::targets(QList<QByteArray>* names)
{
    Result result = read(QByteArrayLiteral("TARGETS"));
    if (result.status != Status::Ok || !names)
        return result;
    QList<xcb_atom_t> atoms;
    const qsizetype count = result.data.size() / qsizetype(sizeof(xcb_atom_t));
    atoms.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t atom = XCB_ATOM_NONE;
        std::memcpy(&atom, result.data.constData() + i * qsizetype(sizeof atom), sizeof atom);
        atoms.append(atom);
    }
    *names = m_state ? m_state->names(atoms) : QList<QByteArray>{};
    return result;
}

} // namespace pastrelo
