/*
 * Wraps XCB requests in calls that wait for the server's answer and report failure through their
 * return value: null, a NONE constant, an empty array or nullopt. Replies are held in Reply, so
 * each one is freed on every way out. The calls share no state of their own; cardinalProperty()
 * builds on getProperty().
 */
#include "XcbSupport.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <cstring>

namespace pastrelo::xcb {

xcb_connection_t* qtConnection()
{
    if (!qGuiApp)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    // The returned pointer still belongs to Qt, so it must not be put into a Connection, which
    // would disconnect it.
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

QByteArray qtDisplayName()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return {};
    return QByteArray(XDisplayString(x11->display()));
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    if (!connection)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screen records vary in length, so they are walked with the iterator, not indexed. A negative
    // number or one past the last screen ends in XCB_WINDOW_NONE.
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber)
            return it.data->root;
    }
    return XCB_WINDOW_NONE;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists)
{
    if (!connection || !name)
        return XCB_ATOM_NONE;
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists)
{
    // The length is taken with strlen(), so a name with a NUL inside ends there.
    return internAtom(connection, name.constData(), onlyIfExists);
}

QByteArray atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    if (!connection || atom == XCB_ATOM_NONE)
        return {};
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating NUL, hence the explicit length; the bytes are
    // copied before the reply is freed.
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::optional<Property> getProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, bool deleteAfter, qsizetype maxBytes)
{
    if (!connection || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    // Pieces of 1 MiB (in 32-bit units, as the protocol counts offsets).
    constexpr std::uint32_t kPieceWords = 1u << 18;
    Property result;
    std::uint32_t offsetWords = 0;
    for (;;) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, offsetWords, kPieceWords), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        // When the types differ the server answers with the real type and no data, which must not
        // pass for an empty value.
        if (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        // bytes_after counts what is still to come, so a value that is too long is refused at the
        // first piece: 3 MiB against a 1 MiB limit gives 0 + 1 + 2 > 1.
        if (result.value.size() + length + static_cast<qsizetype>(reply->bytes_after) > maxBytes)
            return std::nullopt;
        result.type = reply->type;
        result.format = reply->format;
        result.value.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0)
            break;
        // A piece always ends on a 32-bit boundary when more follows.
        offsetWords += static_cast<std::uint32_t>(length) / 4;
    }
    // The property is deleted only after the whole value has been read, so a refused one stays in
    // place. The request is queued here and not flushed.
    if (deleteAfter)
        xcb_delete_property(connection, window, property);
    return result;
}

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type)
{
    // The 64 bytes limit the whole property: with 16 values the first is returned, with 17 the
    // result is nullopt.
    const auto value = getProperty(connection, window, property, type, false, 64);
    if (!value || value->format != 32 || value->value.size() < 4)
        return std::nullopt;
    std::uint32_t result = 0;
    std::memcpy(&result, value->value.constData(), sizeof result);
    return result;
}

} // namespace pastrelo::xcb
