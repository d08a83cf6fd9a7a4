/*
 * Types Ctrl+V into the focused window by queuing fake key events on Qt's X connection. Each half
 * of the keystroke looks up the connection and key codes afresh, queues its events and flushes
 * them; the key-down half first releases held modifiers. A successful key-down must be followed by
 * the key-up, or the X server goes on treating Control and v as pressed.
 */
#include "KeyboardEvents.h"

#include "Permissions.h"
#include "XcbSupport.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <memory>
#include <optional>

namespace pastrelo {
namespace {

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const noexcept { xcb_key_symbols_free(symbols); }
};

// The first key code that produces the key symbol in the current keyboard map; 0 for none.
xcb_keycode_t keycodeFor(xcb_connection_t* c, xcb_keysym_t keysym)
{
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    if (!symbols)
        return 0;
    // Only the first code of the list is used. Zero can stand for none because X key codes start
    // at 8.
    xcb::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : xcb_keycode_t(0);
}

// Only queues the event; the caller must flush. The window and coordinates do not matter for key
// events.
void fakeKey(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// A user still holding Alt or Shift from the shortcut that brought the panel up would turn
// the paste into another combination.
void releaseHeldModifiers(xcb_connection_t* c)
{
    // Both requests go out before either reply is awaited, which saves a round trip.
    auto keymapCookie = xcb_query_keymap(c);
    auto modifiersCookie = xcb_get_modifier_mapping(c);
    xcb::Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, keymapCookie, nullptr));
    xcb::Reply<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(c, modifiersCookie, nullptr));
    if (!keymap || !modifiers)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    for (int i = 0; i < count; ++i) {
        const xcb_keycode_t code = codes[i];
        if (code == 0)
            continue;
        // The key map holds one bit per key code: code 37 is bit 5 of byte 4. Unused slots of the
        // modifier map are 0 and were skipped above.
        if (keymap->keys[code / 8] & (1u << (code % 8)))
            fakeKey(c, XCB_KEY_RELEASE, code);
    }
}

// The connection and the key codes of Ctrl+V, when XTest can send them.
struct PasteKeys {
    xcb_connection_t* connection;
    xcb_keycode_t control;
    xcb_keycode_t v;
};

std::optional<PasteKeys> pasteKeys()
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || !Permissions::connectionHasXTest(c))
        return std::nullopt;
    const xcb_keycode_t control = keycodeFor(c, XK_Control_L);
    const xcb_keycode_t v = keycodeFor(c, XK_v);
    if (control == 0 || v == 0)
        return std::nullopt;
    return PasteKeys{c, control, v};
}

} // namespace

KeyboardEvents& KeyboardEvents::shared()
{
    static KeyboardEvents instance;
    return instance;
}

bool KeyboardEvents::isAvailable() const
{
    xcb_connection_t* c = xcb::qtConnection();
    return c && Permissions::connectionHasXTest(c);
}

bool KeyboardEvents::postPasteKeyDown()
{
    const std::optional<PasteKeys> keys = pasteKeys();
    if (!keys)
        return false;
    auto [c, control, v] = *keys;
    releaseHeldModifiers(c);
    // Control goes down before v and, in postPasteKeyUp, comes up after it, so v is never seen
    // without Control.
    fakeKey(c, XCB_KEY_PRESS, control);
    fakeKey(c, XCB_KEY_PRESS, v);
    xcb_flush(c);
    return true;
}

bool KeyboardEvents::postPasteKeyUp()
{
    const std::optional<PasteKeys> keys = pasteKeys();
    if (!keys)
        return false;
    auto [c, control, v] = *keys;
    fakeKey(c, XCB_KEY_RELEASE, v);
    fakeKey(c, XCB_KEY_RELEASE, control);
    xcb_flush(c);
    return true;
}

bool KeyboardEvents::postPaste()
{
    // Kept in two variables so that the release is tried even when the press reports failure.
    const bool down = postPasteKeyDown();
    const bool up = postPasteKeyUp();
    return down && up;
}

} // namespace pastrelo
