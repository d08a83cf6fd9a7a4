#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <optional>

namespace pastrelo::KeyCodes {

// Shortcuts are stored with the virtual key codes of an Apple keyboard and the Carbon modifier
// mask, so stored settings stay exchangeable. These functions translate that stored form to and
// from X11 keysyms and modifier bits and Qt key events.

// Carbon modifier bits of the stored form.
inline constexpr std::uint32_t commandMask = 0x0100;
inline constexpr std::uint32_t shiftMask = 0x0200;
inline constexpr std::uint32_t optionMask = 0x0800;
inline constexpr std::uint32_t controlMask = 0x1000;
inline constexpr std::uint32_t allModifiersMask = commandMask | shiftMask | optionMask | controlMask;

// X11 core modifier bits (the state field of key events and the modifiers of grabs).
inline constexpr std::uint16_t xShift = 0x0001;
inline constexpr std::uint16_t xLock = 0x0002;
inline constexpr std::uint16_t xControl = 0x0004;
inline constexpr std::uint16_t xMod1 = 0x0008; // Alt
inline constexpr std::uint16_t xMod2 = 0x0010; // NumLock on most keyboards
inline constexpr std::uint16_t xMod4 = 0x0040; // Super

// Virtual key codes that code elsewhere names.
inline constexpr std::uint32_t keyC = 8;
inline constexpr std::uint32_t keyV = 9;
inline constexpr std::uint32_t keyEscape = 53;

// The X keysym of a virtual key code; none for a code outside the table.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint32_t virtualKey);

// The virtual key code of an X keysym. Letters match in either case, and the shifted symbols of a
// US layout ("!" "@" "{" ...) give the key they are typed on.
std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t keysym);

// command -> Control, option -> Alt (Mod1), control -> Super (Mod4), shift -> Shift.
std::uint16_t xModifiersForCarbon(std::uint32_t carbonModifiers);
// The inverse; Lock, NumLock and other bits are dropped.
std::uint32_t carbonModifiersForX(std::uint16_t xState);

// Qt reports Ctrl as ControlModifier and Super as MetaModifier; in the stored form they are
// command and control.
std::uint32_t carbonModifiersForQt(Qt::KeyboardModifiers modifiers);
// The virtual key code of a Qt key (Qt::Key_A, Qt::Key_F5, Qt::Key_Exclam ...); none when the
// key is not in the table.
std::optional<std::uint32_t> virtualKeyForQtKey(int qtKey);
// The virtual key code of a key event: from its X keysym when the event has one (on X11 every
// real key press does, and it tells the keypad from the main keys), else from its Qt key.
std::optional<std::uint32_t> virtualKeyForKeyEvent(int qtKey, std::uint32_t nativeKeysym);

// What a key types when no modifier but Shift counts, as a recorded shortcut shows it. A Qt key
// already carries the Shift level ("!" rather than "1"); letters come upper case. Escape,
// Return, Enter, Tab, Backspace and Delete give their control character; keys that type
// nothing (arrows, function keys, modifiers) an empty text.
QString charactersForQtKey(int qtKey);

// A stored shortcut as this desktop writes it: the modifiers Ctrl, Alt, Shift, Super in that
// order (command is Ctrl, option Alt, control Super), then the key, each a name of its own:
// {"Ctrl", "Alt", "V"}. The stored text is only read for a key code outside the table: what was
// recorded for the key, without the stored form's modifier glyphs, names it then.
QStringList shortcutKeyNames(std::uint32_t virtualKey, std::uint32_t carbonModifiers, const QString& storedText = {});
// The same joined by "+": "Ctrl+Alt+V".
QString shortcutText(std::uint32_t virtualKey, std::uint32_t carbonModifiers, const QString& storedText = {});

} // namespace pastrelo::KeyCodes
