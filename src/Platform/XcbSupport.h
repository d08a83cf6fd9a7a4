#pragma once

// X11 helpers shared by the platform pieces that talk XCB. Internal: include only from .cpp files.

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace pastrelo::xcb {

// XCB replies are malloc'd by the library and must be freed with free().
struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Owns a connection of our own (not Qt's) and disconnects it.
struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// Qt's own connection; nullptr when the program does not run on X11 (offscreen tests, Wayland).
xcb_connection_t* qtConnection();

// The name of the display Qt uses (as Xlib spells it), so a connection of our own reaches the same server.
QByteArray qtDisplayName();

// The root window of the default screen of a connection; XCB_WINDOW_NONE without one.
xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber = 0);

// Interns an atom; XCB_ATOM_NONE on failure (or, with onlyIfExists, when it does not exist yet).
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false);
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists = false);

// The name of an atom; empty on failure.
QByteArray atomName(xcb_connection_t* connection, xcb_atom_t atom);

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray value;  // raw bytes; for format 32 each item is one native 32-bit value
};

// Reads a whole window property, in pieces; nullopt when it is absent, longer than maxBytes,
// or the window is gone.
std::optional<Property> getProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY, bool deleteAfter = false,
                                    qsizetype maxBytes = 1 << 20);

// The first 32-bit value of a format-32 property; nullopt when absent or of another shape.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type);

} // namespace pastrelo::xcb
