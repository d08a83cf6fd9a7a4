#include "HotKeyCenter.h"

#include "KeyCodes.h"
#include "XcbSupport.h"

#include "SystemLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <memory>

namespace pastrelo {
namespace {

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// The modifiers that decide which shortcut was pressed; Lock, NumLock, the other Mod bits and
// the mouse buttons do not.
constexpr std::uint16_t kShortcutModifiers =
    KeyCodes::xShift | KeyCodes::xControl | KeyCodes::xMod1 | KeyCodes::xMod4;

// XKB's event codes, offset by the extension's first event; the kind is the event's second byte.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

// A layout switch sends a burst of notices; the grabs are renewed once it has passed.
constexpr int kRegrabDelayMs = 50;

} // namespace

HotKeyCenter& HotKeyCenter::shared()
{
    static QPointer<HotKeyCenter> instance;
    if (!instance)
        instance = new HotKeyCenter(QCoreApplication::instance());
    return *instance;
}

HotKeyCenter::HotKeyCenter(QObject* parent)
    : QObject(parent)
{
    m_connection = xcb::qtConnection();
    if (!m_connection)
        return;
    // Every screen: a display with several (":0.0", ":0.1") sends a press to the root of the
    // screen the pointer is on.
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screens.rem;
         xcb_screen_next(&screens))
        m_roots.push_back(screens.data->root);
    if (m_roots.empty()) {
        m_connection = nullptr;
        return;
    }
    m_numLockMask = findNumLockMask();
    // Qt's connection uses XKB and selects its keymap notices; the core MappingNotify comes
    // only without XKB. Both are watched.
    static const char xkb[] = "XKEYBOARD";
    xcb::Reply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, sizeof xkb - 1, xkb), nullptr));
    if (extension && extension->present)
        m_xkbFirstEvent = extension->first_event;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

HotKeyCenter::~HotKeyCenter()
{
    // Owned by the application object: when it goes, the X connection closes and takes every
    // grab with it, so only a still-running application needs the grabs released.
    if (QCoreApplication::instance() && m_connection) {
        for (const auto& [handle, grab] : m_registrations)
            ungrab(grab.keycodes, grab.modifiers);
        xcb_flush(m_connection);
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

std::vector<std::uint8_t> HotKeyCenter::keycodesForKeysym(std::uint32_t keysym) const
{
    std::vector<std::uint8_t> result;
    KeySymbols symbols(xcb_key_symbols_alloc(m_connection));
    if (!symbols)
        return result;
    xcb::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    if (!codes)
        return result;
    for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code)
        result.push_back(*code);
    return result;
}

std::uint16_t HotKeyCenter::findNumLockMask() const
{
    const std::vector<std::uint8_t> numLock = keycodesForKeysym(XK_Num_Lock);
    xcb::Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply || numLock.empty())
        return KeyCodes::xMod2;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = map[modifier * perModifier + i];
            for (std::uint8_t candidate : numLock) {
                if (code != 0 && code == candidate)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return KeyCodes::xMod2;
}

HotKeyCenter::Registration HotKeyCenter::registerHotKey(std::uint32_t id, std::uint32_t virtualKey,
                                                        std::uint32_t carbonModifiers)
{
    if (!m_connection)
        return {statusNoDisplay, std::nullopt};
    const std::optional<std::uint32_t> keysym = KeyCodes::keysymForVirtualKey(virtualKey);
    if (!keysym)
        return {statusUnknownKey, std::nullopt};
    const std::vector<std::uint8_t> keycodes = keycodesForKeysym(*keysym);
    if (keycodes.empty())
        return {statusUnknownKey, std::nullopt};
    const std::uint16_t modifiers = KeyCodes::xModifiersForCarbon(carbonModifiers);
    for (std::uint8_t keycode : keycodes) {
        if (grabFor(keycode, modifiers))
            return {statusAlreadyInUse, std::nullopt};
    }

    const int status = grab(keycodes, modifiers);
    if (status != statusOK)
        return {status, std::nullopt};
    const Handle handle = m_nextHandle++;
    m_registrations.emplace(handle, Grab{id, *keysym, keycodes, modifiers});
    return {statusOK, handle};
}

bool HotKeyCenter::unregisterHotKey(Handle handle)
{
    auto it = m_registrations.find(handle);
    if (it == m_registrations.end())
        return false;
    const Grab grab = it->second;
    m_registrations.erase(it);
    if (m_connection) {
        ungrab(grab.keycodes, grab.modifiers);
        // A round trip, so the grab is gone once this returns: a press made right after (the
        // shortcut recorder's) would otherwise still be taken by it on a busy server.
        xcb::Reply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    for (std::uint8_t keycode : grab.keycodes)
        m_keysDown.erase(keycode);
    return true;
}

std::array<std::uint16_t, 4> HotKeyCenter::lockVariants() const
{
    return {0, KeyCodes::xLock, m_numLockMask, static_cast<std::uint16_t>(KeyCodes::xLock | m_numLockMask)};
}

int HotKeyCenter::grab(const std::vector<std::uint8_t>& keycodes, std::uint16_t modifiers)
{
    const std::array<std::uint16_t, 4> variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint32_t root : m_roots) {
        for (std::uint8_t keycode : keycodes) {
            for (std::uint16_t variant : variants) {
                // owner_events false: the press is reported on the root window even while one of
                // our own windows has the focus.
                cookies.push_back(xcb_grab_key_checked(m_connection, 0, root, modifiers | variant, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    int status = statusOK;
    for (const xcb_void_cookie_t& cookie : cookies) {
        xcb::Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error && status == statusOK)
            status = error->error_code;
    }
    if (status != statusOK) {
        // Ungrabbing never touches another client's grabs, so release all variants.
        ungrab(keycodes, modifiers);
        xcb_flush(m_connection);
    }
    return status;
}

void HotKeyCenter::ungrab(const std::vector<std::uint8_t>& keycodes, std::uint16_t modifiers)
{
    const std::array<std::uint16_t, 4> variants = lockVariants();
    for (std::uint32_t root : m_roots) {
        for (std::uint8_t keycode : keycodes) {
            for (std::uint16_t variant : variants)
                xcb_ungrab_key(m_connection, keycode, root, modifiers | variant);
        }
    }
}

void HotKeyCenter::regrabAll()
{
    m_regrabQueued = false;
    if (!m_connection)
        return;
    // Released with the old NumLock mask, grabbed with the new one.
    for (auto& [handle, grab] : m_registrations)
        ungrab(grab.keycodes, grab.modifiers);
    m_numLockMask = findNumLockMask();
    m_keysDown.clear();
    for (auto& [handle, entry] : m_registrations) {
        entry.keycodes = keycodesForKeysym(entry.keysym);
        const int status = entry.keycodes.empty() ? statusUnknownKey : grab(entry.keycodes, entry.modifiers);
        if (status == statusOK)
            continue;
        entry.keycodes.clear();
        SystemLog::log(QStringLiteral("[HotKeys] The shortcut %1 cannot be grabbed after the keyboard mapping "
                                      "changed (status %2)")
                           .arg(entry.id)
                           .arg(status));
        Q_EMIT regrabFailed(entry.id, status);
    }
    xcb_flush(m_connection);
}

bool HotKeyCenter::isMappingChange(const void* message) const
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        return mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER;
    }
    if (m_xkbFirstEvent == 0 || type != m_xkbFirstEvent)
        return false;
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
    return kind == kXkbNewKeyboardNotify || kind == kXkbMapNotify;
}

bool HotKeyCenter::isOurRoot(std::uint32_t window) const
{
    return std::find(m_roots.begin(), m_roots.end(), window) != m_roots.end();
}

const HotKeyCenter::Grab* HotKeyCenter::grabFor(std::uint8_t keycode, std::uint16_t modifiers) const
{
    for (const auto& [handle, grab] : m_registrations) {
        if (grab.modifiers != modifiers)
            continue;
        for (std::uint8_t code : grab.keycodes) {
            if (code == keycode)
                return &grab;
        }
    }
    return nullptr;
}

bool HotKeyCenter::isOurKeycode(std::uint8_t keycode) const
{
    for (const auto& [handle, grab] : m_registrations) {
        for (std::uint8_t code : grab.keycodes) {
            if (code == keycode)
                return true;
        }
    }
    return false;
}

bool HotKeyCenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_registrations.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (isMappingChange(event)) {
        // Qt reads the new keymap from the same notice: it is never taken from Qt.
        if (!m_regrabQueued) {
            m_regrabQueued = true;
            QTimer::singleShot(kRegrabDelayMs, this, &HotKeyCenter::regrabAll);
        }
        return false;
    }
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Key press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (!isOurRoot(key->event) || !isOurKeycode(key->detail))
        return false;

    if (type == XCB_KEY_RELEASE) {
        m_keysDown.erase(key->detail);
        m_lastReleasedKey = key->detail;
        m_lastReleaseTime = key->time;
        return true;
    }

    const bool repeated = m_keysDown.count(key->detail) != 0
        || (m_lastReleasedKey == key->detail && m_lastReleaseTime == key->time);
    m_keysDown.insert(key->detail);
    if (repeated)
        return true;
    const Grab* grab = grabFor(key->detail, key->state & kShortcutModifiers);
    if (!grab)
        return true;
    const std::uint32_t id = grab->id;
    QMetaObject::invokeMethod(this, [this, id] { Q_EMIT hotKeyPressed(id); }, Qt::QueuedConnection);
    return true;
}

} // namespace pastrelo
