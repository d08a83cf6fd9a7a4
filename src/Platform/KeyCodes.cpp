/*
 * Translates shortcuts between their stored form, a virtual key code with a modifier mask, and X11
 * keysyms, X modifier bits and Qt keys, and names a stored shortcut for display. kKeys is the hub:
 * one direction looks up the code directly, the other first folds a shifted keysym to its base
 * key, and Qt keys become keysyms before taking that same path. The tables are constant and no
 * state is kept, so calls need no order. A key the lookups do not cover gives an empty optional,
 * not a substitute.
 */
#include "KeyCodes.h"

#include <QKeySequence>

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace pastrelo::KeyCodes {
namespace {

// One row of kKeys, which is searched by either column with the first match winning. A new row
// that repeats a code or a keysym already listed would not be reached in that direction.
struct KeyPair {
    std::uint32_t virtualKey;
    std::uint32_t keysym;
};

// Apple virtual key codes (ANSI layout positions) and the keysym each position produces on a
// US PC keyboard. Letters use the lower-case keysym, as X keymaps list it first.
constexpr KeyPair kKeys[] = {
    {0x00, XK_a}, {0x01, XK_s}, {0x02, XK_d}, {0x03, XK_f}, {0x04, XK_h}, {0x05, XK_g},
    {0x06, XK_z}, {0x07, XK_x}, {0x08, XK_c}, {0x09, XK_v}, {0x0B, XK_b}, {0x0C, XK_q},
    {0x0D, XK_w}, {0x0E, XK_e}, {0x0F, XK_r}, {0x10, XK_y}, {0x11, XK_t}, {0x1F, XK_o},
    {0x20, XK_u}, {0x22, XK_i}, {0x23, XK_p}, {0x25, XK_l}, {0x26, XK_j}, {0x28, XK_k},
    {0x2D, XK_n}, {0x2E, XK_m},
    {0x12, XK_1}, {0x13, XK_2}, {0x14, XK_3}, {0x15, XK_4}, {0x17, XK_5}, {0x16, XK_6},
    {0x1A, XK_7}, {0x1C, XK_8}, {0x19, XK_9}, {0x1D, XK_0},
    {0x18, XK_equal}, {0x1B, XK_minus}, {0x1E, XK_bracketright}, {0x21, XK_bracketleft},
    {0x27, XK_apostrophe}, {0x29, XK_semicolon}, {0x2A, XK_backslash}, {0x2B, XK_comma},
    {0x2C, XK_slash}, {0x2F, XK_period}, {0x32, XK_grave},
    {0x24, XK_Return}, {0x30, XK_Tab}, {0x31, XK_space}, {0x33, XK_BackSpace}, {0x35, XK_Escape},
    {0x7A, XK_F1}, {0x78, XK_F2}, {0x63, XK_F3}, {0x76, XK_F4}, {0x60, XK_F5}, {0x61, XK_F6},
    {0x62, XK_F7}, {0x64, XK_F8}, {0x65, XK_F9}, {0x6D, XK_F10}, {0x67, XK_F11}, {0x6F, XK_F12},
    {0x69, XK_F13}, {0x6B, XK_F14}, {0x71, XK_F15}, {0x6A, XK_F16}, {0x40, XK_F17}, {0x4F, XK_F18},
    {0x50, XK_F19}, {0x5A, XK_F20},
    // The PC Insert key sits where the Apple keyboard has Help.
    {0x72, XK_Insert}, {0x73, XK_Home}, {0x74, XK_Page_Up}, {0x75, XK_Delete}, {0x77, XK_End},
    {0x79, XK_Page_Down}, {0x7B, XK_Left}, {0x7C, XK_Right}, {0x7D, XK_Down}, {0x7E, XK_Up},
    {0x41, XK_KP_Decimal}, {0x43, XK_KP_Multiply}, {0x45, XK_KP_Add}, {0x4B, XK_KP_Divide},
    {0x4C, XK_KP_Enter}, {0x4E, XK_KP_Subtract}, {0x51, XK_KP_Equal}, {0x52, XK_KP_0},
    {0x53, XK_KP_1}, {0x54, XK_KP_2}, {0x55, XK_KP_3}, {0x56, XK_KP_4}, {0x57, XK_KP_5},
    {0x58, XK_KP_6}, {0x59, XK_KP_7}, {0x5B, XK_KP_8}, {0x5C, XK_KP_9},
};

// Shifted symbols of a US layout and the unshifted keysym of their key.
constexpr std::pair<std::uint32_t, std::uint32_t> kShifted[] = {
    {XK_exclam, XK_1}, {XK_at, XK_2}, {XK_numbersign, XK_3}, {XK_dollar, XK_4},
    {XK_percent, XK_5}, {XK_asciicircum, XK_6}, {XK_ampersand, XK_7}, {XK_asterisk, XK_8},
    {XK_parenleft, XK_9}, {XK_parenright, XK_0}, {XK_underscore, XK_minus}, {XK_plus, XK_equal},
    {XK_braceleft, XK_bracketleft}, {XK_braceright, XK_bracketright}, {XK_bar, XK_backslash},
    {XK_colon, XK_semicolon}, {XK_quotedbl, XK_apostrophe}, {XK_less, XK_comma},
    {XK_greater, XK_period}, {XK_question, XK_slash}, {XK_asciitilde, XK_grave},
};

// Qt's codes of non-printing keys and their keysyms. Printable keys share their Latin-1 code
// with the keysym and need no table.
constexpr std::pair<int, std::uint32_t> kQtSpecial[] = {
    {Qt::Key_Return, XK_Return}, {Qt::Key_Enter, XK_KP_Enter}, {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_Tab}, {Qt::Key_Backspace, XK_BackSpace}, {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Insert, XK_Insert}, {Qt::Key_Delete, XK_Delete}, {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End}, {Qt::Key_PageUp, XK_Page_Up}, {Qt::Key_PageDown, XK_Page_Down},
    {Qt::Key_Left, XK_Left}, {Qt::Key_Right, XK_Right}, {Qt::Key_Up, XK_Up}, {Qt::Key_Down, XK_Down},
    {Qt::Key_F1, XK_F1}, {Qt::Key_F2, XK_F2}, {Qt::Key_F3, XK_F3}, {Qt::Key_F4, XK_F4},
    {Qt::Key_F5, XK_F5}, {Qt::Key_F6, XK_F6}, {Qt::Key_F7, XK_F7}, {Qt::Key_F8, XK_F8},
    {Qt::Key_F9, XK_F9}, {Qt::Key_F10, XK_F10}, {Qt::Key_F11, XK_F11}, {Qt::Key_F12, XK_F12},
    {Qt::Key_F13, XK_F13}, {Qt::Key_F14, XK_F14}, {Qt::Key_F15, XK_F15}, {Qt::Key_F16, XK_F16},
    {Qt::Key_F17, XK_F17}, {Qt::Key_F18, XK_F18}, {Qt::Key_F19, XK_F19}, {Qt::Key_F20, XK_F20},
};

// Folds a keysym to the form kKeys lists, so that Shift does not change which key is found: XK_A
// (0x41) becomes XK_a (0x61), and XK_plus becomes XK_equal. Anything else, such as a keypad or
// function keysym, comes back unchanged.
std::uint32_t unshifted(std::uint32_t keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        return keysym - XK_A + XK_a;
    for (const auto& [shifted, base] : kShifted) {
        if (shifted == keysym)
            return base;
    }
    return keysym;
}

// Keypad keysyms and the Qt key each is reported as (with the keypad modifier).
constexpr std::pair<std::uint32_t, int> kKeypad[] = {
    {XK_KP_0, Qt::Key_0}, {XK_KP_1, Qt::Key_1}, {XK_KP_2, Qt::Key_2}, {XK_KP_3, Qt::Key_3},
    {XK_KP_4, Qt::Key_4}, {XK_KP_5, Qt::Key_5}, {XK_KP_6, Qt::Key_6}, {XK_KP_7, Qt::Key_7},
    {XK_KP_8, Qt::Key_8}, {XK_KP_9, Qt::Key_9}, {XK_KP_Decimal, Qt::Key_Period},
    {XK_KP_Multiply, Qt::Key_Asterisk}, {XK_KP_Add, Qt::Key_Plus}, {XK_KP_Divide, Qt::Key_Slash},
    {XK_KP_Subtract, Qt::Key_Minus}, {XK_KP_Equal, Qt::Key_Equal}, {XK_KP_Enter, Qt::Key_Enter},
};

// Qt's name of the key a keysym stands for ("V", "F5", "PgUp", "Num+1"), as Qt's own shortcut
// texts write it; empty for a keysym Qt has no key for.
QString keyName(std::uint32_t keysym)
{
    const auto named = [](QKeyCombination key) { return QKeySequence(key).toString(QKeySequence::NativeText); };
    // The table's letters are lower case but Qt numbers its letter keys by the upper-case code:
    // XK_v is 21 past XK_a, which gives Qt::Key_V.
    if (keysym >= XK_a && keysym <= XK_z)
        return named(static_cast<Qt::Key>(Qt::Key_A + (keysym - XK_a)));
    // Must follow the letter branch, because the lower-case letters lie in this range too and Qt
    // has no keys with their codes.
    if (keysym >= 0x20 && keysym <= 0x7e)
        return named(static_cast<Qt::Key>(keysym));
    // Searched before kQtSpecial, which also lists XK_KP_Enter: found here first, it keeps the
    // keypad modifier in its name.
    for (const auto& [keypadKeysym, qtKey] : kKeypad) {
        if (keypadKeysym == keysym)
            return named(QKeyCombination(Qt::KeypadModifier, static_cast<Qt::Key>(qtKey)));
    }
    // XK_Tab stands in two rows; the Qt::Key_Tab row comes first, so the key is named Tab and not
    // Backtab.
    for (const auto& [qtKey, specialKeysym] : kQtSpecial) {
        if (specialKeysym == keysym)
            return named(static_cast<Qt::Key>(qtKey));
    }
    return {};
}

} // namespace

// Code 0 is a real key (XK_a), so a missing key shows only as an empty optional; callers must not
// test the code for zero.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint32_t virtualKey)
{
    for (const KeyPair& pair : kKeys) {
        if (pair.virtualKey == virtualKey)
            return pair.keysym;
    }
    return std::nullopt;
}

// XK_at, typed with Shift on the 2 key, folds to XK_2 and so gives 0x13, the same code as the key
// without Shift.
std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t keysym)
{
    const std::uint32_t base = unshifted(keysym);
    for (const KeyPair& pair : kKeys) {
        if (pair.keysym == base)
            return pair.virtualKey;
    }
    return std::nullopt;
}

// Each bit is mapped on its own and bits outside the four masks are ignored: command with shift,
// 0x0300, becomes xControl with xShift, 0x0005.
std::uint16_t xModifiersForCarbon(std::uint32_t carbonModifiers)
{
    std::uint16_t x = 0;
    if (carbonModifiers & commandMask)
        x |= xControl;
    if (carbonModifiers & optionMask)
        x |= xMod1;
    if (carbonModifiers & controlMask)
        x |= xMod4;
    if (carbonModifiers & shiftMask)
        x |= xShift;
    return x;
}

// Dropping the lock bits lets a key press match its stored shortcut while NumLock is on: state
// 0x0015 (Control, Shift, Mod2) gives 0x0300.
std::uint32_t carbonModifiersForX(std::uint16_t xState)
{
    std::uint32_t carbon = 0;
    if (xState & xControl)
        carbon |= commandMask;
    if (xState & xMod1)
        carbon |= optionMask;
    if (xState & xMod4)
        carbon |= controlMask;
    if (xState & xShift)
        carbon |= shiftMask;
    return carbon;
}

// Ctrl+Alt gives 0x0900. Other Qt modifiers, such as the keypad one, leave no trace in the mask.
std::uint32_t carbonModifiersForQt(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t carbon = 0;
    if (modifiers & Qt::ControlModifier)
        carbon |= commandMask;
    if (modifiers & Qt::AltModifier)
        carbon |= optionMask;
    if (modifiers & Qt::MetaModifier)
        carbon |= controlMask;
    if (modifiers & Qt::ShiftModifier)
        carbon |= shiftMask;
    return carbon;
}

// Printable Qt keys double as keysyms, so Qt::Key_A passes as XK_A and is folded to lower case on
// the way. Qt::Key_Backtab maps to XK_Tab, so Shift+Tab gets the code of Tab, 0x30.
std::optional<std::uint32_t> virtualKeyForQtKey(int qtKey)
{
    if (qtKey >= 0x20 && qtKey <= 0x7e)
        return virtualKeyForKeysym(static_cast<std::uint32_t>(qtKey));
    for (const auto& [key, keysym] : kQtSpecial) {
        if (key == qtKey)
            return virtualKeyForKeysym(keysym);
    }
    return std::nullopt;
}

// A non-zero keysym decides alone: when the table lacks it, the result is empty and the Qt key is
// not tried. Qt::Key_1 with XK_KP_1 gives 0x53, and without a keysym 0x12.
std::optional<std::uint32_t> virtualKeyForKeyEvent(int qtKey, std::uint32_t nativeKeysym)
{
    if (nativeKeysym != 0)
        return virtualKeyForKeysym(nativeKeysym);
    return virtualKeyForQtKey(qtKey);
}

QString charactersForQtKey(int qtKey)
{
    // Below Qt's range of special keys a key is its own (upper-case) code point.
    if (qtKey > 0 && qtKey < Qt::Key_Escape && QChar::isPrint(static_cast<char32_t>(qtKey))) {
        // The key may lie beyond the 16-bit range, so it is converted as UCS-4, which yields a
        // surrogate pair where one is needed. The print test above keeps control codes out.
        const char32_t character = static_cast<char32_t>(qtKey);
        return QString::fromUcs4(&character, 1);
    }
    constexpr std::pair<int, char16_t> kControlCharacters[] = {
        {Qt::Key_Escape, u'\x1b'}, {Qt::Key_Return, u'\r'}, {Qt::Key_Enter, u'\r'}, {Qt::Key_Tab, u'\t'},
        {Qt::Key_Backtab, u'\t'}, {Qt::Key_Backspace, u'\b'}, {Qt::Key_Delete, u'\x7f'},
    };
    for (const auto& [key, character] : kControlCharacters) {
        if (key == qtKey)
            return QString(QChar(character));
    }
    return {};
}

// The modifier names follow the order of these tests, not the order of the bits: code 9 with mask
// 0x0900 gives Ctrl, Alt, V.
QStringList shortcutKeyNames(std::uint32_t virtualKey, std::uint32_t carbonModifiers, const QString& storedText)
{
    QStringList names;
    if (carbonModifiers & commandMask)
        names.append(QStringLiteral("Ctrl"));
    if (carbonModifiers & optionMask)
        names.append(QStringLiteral("Alt"));
    if (carbonModifiers & shiftMask)
        names.append(QStringLiteral("Shift"));
    if (carbonModifiers & controlMask)
        names.append(QStringLiteral("Super"));

    QString key;
    if (const std::optional<std::uint32_t> keysym = keysymForVirtualKey(virtualKey)) {
        key = keyName(*keysym);
    } else {
        // The names from the mask are already in the list, so glyphs left in the text would show
        // the modifiers twice.
        key = storedText;
        for (const char16_t glyph : {u'⌃', u'⌥', u'⇧', u'⌘'})
            key.remove(QChar(glyph));
    }
    // Leaving out an empty key keeps the joined text from ending in a lone "+".
    if (!key.isEmpty())
        names.append(key);
    return names;
}

// For display only: the text cannot be split at "+" again, since keypad names contain that sign
// themselves. Use shortcutKeyNames where the parts are needed.
QString shortcutText(std::uint32_t virtualKey, std::uint32_t carbonModifiers, const QString& storedText)
{
    return shortcutKeyNames(virtualKey, carbonModifiers, storedText).join(QLatin1Char('+'));
}

} // namespace pastrelo::KeyCodes
