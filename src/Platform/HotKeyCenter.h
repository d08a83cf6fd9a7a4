#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

struct xcb_connection_t;

namespace pastrelo {

// System-wide hot keys: passive key grabs on the root window of every screen of Qt's own X
// connection, one per combination and each of the Lock and NumLock variants, so a lit Caps Lock
// or NumLock does not disable a shortcut. Combinations come in the stored form (virtual key
// code, Carbon modifier mask) and are translated through KeyCodes. Grabs are made on key codes,
// so a change of keyboard layout or keymap (XKB's notices, or the core MappingNotify) makes
// every combination be grabbed again on the key codes of the new mapping. Main thread only.
class HotKeyCenter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    using Handle = std::uint64_t;

    // Registration status: 0 on success, a positive X error code when the server refused the
    // grab, a negative value for a failure found before asking the server.
    static constexpr int statusOK = 0;
    static constexpr int statusAlreadyInUse = 10; // BadAccess: another client holds the combination
    static constexpr int statusNoDisplay = -1;    // not running on an X11 display
    static constexpr int statusUnknownKey = -2;   // the key code has no key on this keyboard

    struct Registration {
        int status = statusOK;
        std::optional<Handle> handle; // set only on success
    };

    // The instance on the application's X connection, created on first use and owned by the
    // application object.
    static HotKeyCenter& shared();

    bool isAvailable() const { return m_connection != nullptr; }

    // A combination already held by another of our registrations is refused with
    // statusAlreadyInUse too, as the server would never tell us.
    Registration registerHotKey(std::uint32_t id, std::uint32_t virtualKey, std::uint32_t carbonModifiers);
    // False when the handle is not (or no longer) registered.
    bool unregisterHotKey(Handle handle);

    std::size_t registrationCount() const { return m_registrations.size(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Grabs every combination anew on the key codes the current mapping gives its key; called
    // shortly after the mapping changes. A combination that can no longer be grabbed (another
    // client took it meanwhile, or the new layout has no such key) stays registered and is
    // reported through regrabFailed.
    void regrabAll();

Q_SIGNALS:
    // A registered combination was pressed. Emitted on a later turn of the event loop, never
    // from inside the X event handling; auto-repeated presses of a held key are not reported.
    void hotKeyPressed(std::uint32_t id);
    // After a mapping change, the combination `id` could not be grabbed again (its status).
    void regrabFailed(std::uint32_t id, int status);

private:
    explicit HotKeyCenter(QObject* parent);
    ~HotKeyCenter() override;

    struct Grab {
        std::uint32_t id;
        std::uint32_t keysym;
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers;
    };

    std::vector<std::uint8_t> keycodesForKeysym(std::uint32_t keysym) const;
    std::uint16_t findNumLockMask() const;
    // The modifier states a grab covers besides its own: none, Caps Lock, NumLock, both.
    std::array<std::uint16_t, 4> lockVariants() const;
    // Grabs the key codes with the modifiers on every root; the first error's code, or statusOK.
    int grab(const std::vector<std::uint8_t>& keycodes, std::uint16_t modifiers);
    void ungrab(const std::vector<std::uint8_t>& keycodes, std::uint16_t modifiers);
    bool isMappingChange(const void* event) const; // an xcb_generic_event_t
    bool isOurRoot(std::uint32_t window) const;
    const Grab* grabFor(std::uint8_t keycode, std::uint16_t modifiers) const;
    bool isOurKeycode(std::uint8_t keycode) const;

    xcb_connection_t* m_connection = nullptr;
    std::vector<std::uint32_t> m_roots;
    std::uint16_t m_numLockMask = 0;
    std::uint8_t m_xkbFirstEvent = 0; // 0: the server has no XKB
    bool m_regrabQueued = false;
    std::map<Handle, Grab> m_registrations;
    Handle m_nextHandle = 1;

    // Auto-repeat: with the server's detectable auto-repeat a held key sends presses without
    // releases (the key stays in m_keysDown); without it, each repeat is a release and a press
    // carrying the same time stamp.
    std::set<std::uint8_t> m_keysDown;
    std::uint8_t m_lastReleasedKey = 0;
    std::uint32_t m_lastReleaseTime = 0;
};

} // namespace pastrelo
