#include "X11SelectionReader.h"

#include "XcbSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QThread>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace pastrelo {

struct X11SelectionReader::State {
    xcb::Connection connection;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    int propertyGeneration = 0;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t atomType = XCB_ATOM_NONE;
    xcb_atom_t targetsType = XCB_ATOM_NONE;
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

    enum class Wait { matched, deadline, abandoned, broken };

    // Waits for an event that matches. With events flowing, the application's own events are
    // handled between short polls of our connection, and keepWaiting can end the wait.
    Wait waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches, const QDeadlineTimer& deadline,
                 bool eventsFlow, const std::function<bool()>& keepWaiting, xcb::Reply<xcb_generic_event_t>* out)
    {
        xcb_flush(connection.get());
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(connection.get())) {
                xcb::Reply<xcb_generic_event_t> event(raw);
                if (matches(event.get())) {
                    *out = std::move(event);
                    return Wait::matched;
                }
            }
            if (xcb_connection_has_error(connection.get()))
                return Wait::broken;
            const qint64 remaining = deadline.remainingTime();
            if (remaining == 0)
                return Wait::deadline;
            int slice = static_cast<int>(remaining < 0 ? 1000 : std::min<qint64>(remaining, 1000));
            if (eventsFlow)
                slice = std::min(slice, 10);
            pollfd descriptor{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
            ::poll(&descriptor, 1, slice);
            if (eventsFlow)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (keepWaiting && !keepWaiting())
                return Wait::abandoned;
        }
    }

    // After a read given up half-way the owner may still write into the property it was
    // given; the next read uses another one, so such late pieces can never mix into it.
    void useFreshProperty()
    {
        propertyGeneration = (propertyGeneration + 1) % 4;
        const QByteArray name = "PASTRELO_SELECTION" + (propertyGeneration ? QByteArray::number(propertyGeneration) : QByteArray());
        if (const xcb_atom_t fresh = atom(name); fresh != XCB_ATOM_NONE)
            property = fresh;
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
    state->atomType = state->atom("ATOM");
    state->targetsType = state->atom("TARGETS");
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
    if (m_reading) {
        // Asked from an event handled while another read waits: never two at once.
        result.status = Status::Abandoned;
        return result;
    }
    if (!connect())
        return result;
    m_reading = true;
    result = readNow(target);
    m_reading = false;
    return result;
}

X11SelectionReader::Result X11SelectionReader::readNow(const QByteArray& target)
{
    Result result;
    State& s = *m_state;
    xcb_connection_t* c = s.connection.get();
    const xcb_atom_t targetAtom = s.atom(target);
    if (targetAtom == XCB_ATOM_NONE)
        return result;
    if (owner() == XCB_WINDOW_NONE) {
        result.status = Status::NoOwner;
        return result;
    }
    // The state may be gone after events were handled (the connection broke and was dropped).
    const auto failedWait = [&](State::Wait wait, bool transferStarted) {
        switch (wait) {
        case State::Wait::broken:
            result.status = Status::Failed;
            disconnect();
            return result;
        case State::Wait::abandoned:
            result.status = Status::Abandoned;
            break;
        case State::Wait::deadline:
        case State::Wait::matched:
            result.status = transferStarted ? Status::Stalled : Status::TimedOut;
            break;
        }
        s.useFreshProperty();
        return result;
    };

    // Leftovers of an earlier request that was given up must not be taken for this answer.
    s.discardPendingEvents();
    xcb_delete_property(c, s.window, s.property);
    xcb_convert_selection(c, s.window, s.clipboard, targetAtom, s.property, XCB_CURRENT_TIME);

    xcb::Reply<xcb_generic_event_t> notify;
    const xcb_atom_t property = s.property;
    const State::Wait answered = s.waitFor(
        [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return n->requestor == s.window && n->selection == s.clipboard && n->target == targetAtom;
        },
        QDeadlineTimer(m_timeouts.answer), m_eventsFlow, m_keepWaiting, &notify);
    if (answered != State::Wait::matched)
        return failedWait(answered, false);
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE) {
        result.status = Status::Refused;
        return result;
    }

    auto first = xcb::getProperty(c, s.window, property, XCB_GET_PROPERTY_TYPE_ANY, false, m_maxBytes);
    if (!first) {
        // Gone already, or bigger than we take: either way nothing usable arrived.
        result.status = Status::Refused;
        xcb_delete_property(c, s.window, property);
        xcb_flush(c);
        return result;
    }
    if (first->type != s.incr) {
        xcb_delete_property(c, s.window, property);
        xcb_flush(c);
        result.status = Status::Ok;
        result.type = s.names({first->type}).value(0);
        result.format = first->format;
        result.data = std::move(first->value);
        return result;
    }

    // Incremental transfer: the INCR value is a 32-bit lower bound of the size (xclip sends
    // none). Too big a transfer is refused before it starts: the property stays, so the owner
    // never sends a piece.
    std::uint32_t announced = 0;
    if (first->format == 32 && first->value.size() >= 4) {
        std::memcpy(&announced, first->value.constData(), sizeof announced);
        if (qsizetype(announced) > m_maxBytes) {
            result.status = Status::TooLarge;
            s.useFreshProperty();
            return result;
        }
    }
    // Deleting the property asks for the first piece; each later deletion for the next, and a
    // piece of length zero ends the transfer.
    xcb_delete_property(c, s.window, property);
    const QDeadlineTimer total(m_timeouts.transferTotal);
    // Pieces are appended in place: a buffer of the announced size, or one that doubles.
    QByteArray data;
    data.reserve(qsizetype(announced));
    xcb_atom_t pieceType = XCB_ATOM_NONE;
    std::uint8_t pieceFormat = 0;
    for (;;) {
        xcb::Reply<xcb_generic_event_t> event;
        QDeadlineTimer stall(m_timeouts.transferStall);
        if (total.deadline() < stall.deadline())
            stall = total;
        const State::Wait arrived = s.waitFor(
            [&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == s.window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
            },
            stall, m_eventsFlow, m_keepWaiting, &event);
        if (arrived != State::Wait::matched)
            return failedWait(arrived, true);
        auto piece = xcb::getProperty(c, s.window, property, XCB_GET_PROPERTY_TYPE_ANY, true, m_maxBytes);
        if (!piece)
            continue; // a notification for a value we already took
        if (piece->value.isEmpty())
            break;
        if (data.size() + piece->value.size() > m_maxBytes) {
            // Give up; the owner ends its side of the transfer with its own time-out.
            result.status = Status::TooLarge;
            s.useFreshProperty();
            xcb_flush(c);
            return result;
        }
        if ((pieceType != XCB_ATOM_NONE && piece->type != pieceType) || (pieceFormat && piece->format != pieceFormat)) {
            result.status = Status::Malformed;
            s.useFreshProperty();
            xcb_flush(c);
            return result;
        }
        pieceType = piece->type;
        pieceFormat = piece->format;
        if (data.isEmpty() && data.capacity() < piece->value.size())
            data = std::move(piece->value);
        else
            data.append(piece->value);
    }
    xcb_flush(c);
    result.status = Status::Ok;
    result.type = pieceType == XCB_ATOM_NONE ? QByteArray() : s.names({pieceType}).value(0);
    result.format = pieceFormat ? pieceFormat : 8;
    result.data = std::move(data);
    return result;
}

X11SelectionReader::Result X11SelectionReader::targets(QList<QByteArray>* names)
{
    Result result = read(QByteArrayLiteral("TARGETS"));
    if (result.status != Status::Ok || !names)
        return result;
    // A list of atoms, or nothing: other bytes read as atoms would be noise of any length.
    const xcb_atom_t replyType = m_state && !result.type.isEmpty() ? m_state->atom(result.type) : xcb_atom_t(XCB_ATOM_NONE);
    if (result.format != 32 || replyType == XCB_ATOM_NONE
        || (replyType != m_state->atomType && replyType != m_state->targetsType)) {
        result.status = Status::Malformed;
        return result;
    }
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
