#include "Platform/KeyCodes.h"

#include <X11/keysym.h>

#include <set>

#include <gtest/gtest.h>

using namespace pastrelo;

TEST(KeyCodes, DefaultShortcutsBecomeCtrlAltCombinations)
{
    EXPECT_EQ(KeyCodes::keysymForVirtualKey(9), std::optional<std::uint32_t>(XK_v));
    EXPECT_EQ(KeyCodes::keysymForVirtualKey(8), std::optional<std::uint32_t>(XK_c));
    EXPECT_EQ(KeyCodes::xModifiersForCarbon(0x0900), KeyCodes::xControl | KeyCodes::xMod1);
    EXPECT_EQ(KeyCodes::xModifiersForCarbon(0x1900), KeyCodes::xControl | KeyCodes::xMod1 | KeyCodes::xMod4);
    EXPECT_EQ(KeyCodes::xModifiersForCarbon(0x0200), KeyCodes::xShift);
}

TEST(KeyCodes, ModifierMasksTranslateBothWays)
{
    for (std::uint32_t carbon = 0; carbon <= KeyCodes::allModifiersMask; carbon += 0x0100) {
        if ((carbon & ~KeyCodes::allModifiersMask) != 0)
            continue;
        EXPECT_EQ(KeyCodes::carbonModifiersForX(KeyCodes::xModifiersForCarbon(carbon)), carbon) << carbon;
    }
    // Lock, NumLock and the other bits carry no shortcut meaning.
    EXPECT_EQ(KeyCodes::carbonModifiersForX(KeyCodes::xLock | KeyCodes::xMod2 | 0x0080 | 0x0100), 0u);
}

TEST(KeyCodes, TableIsOneToOne)
{
    std::set<std::uint32_t> keysyms;
    int mapped = 0;
    for (std::uint32_t vk = 0; vk < 0x80; ++vk) {
        const auto keysym = KeyCodes::keysymForVirtualKey(vk);
        if (!keysym)
            continue;
        ++mapped;
        EXPECT_TRUE(keysyms.insert(*keysym).second) << "keysym used twice: " << std::hex << *keysym;
        EXPECT_EQ(KeyCodes::virtualKeyForKeysym(*keysym), std::optional<std::uint32_t>(vk)) << std::hex << vk;
    }
    // Letters, digits, punctuation, Return/Tab/Space/Delete/Escape, F1-F20, navigation, keypad.
    EXPECT_EQ(mapped, 26 + 10 + 11 + 5 + 20 + 10 + 17);
    EXPECT_FALSE(KeyCodes::keysymForVirtualKey(0x0A).has_value());
    EXPECT_FALSE(KeyCodes::keysymForVirtualKey(0x37).has_value()); // the command key itself
}

TEST(KeyCodes, KeysymsAndQtKeysGiveTheKeyTheyAreTypedOn)
{
    struct Case {
        std::uint32_t keysym;
        int qtKey;
        std::uint32_t virtualKey;
    };
    const Case cases[] = {
        {XK_V, Qt::Key_V, 0x09},           {XK_a, Qt::Key_A, 0x00},
        {XK_exclam, Qt::Key_Exclam, 0x12}, {XK_plus, Qt::Key_Plus, 0x18},
        {XK_braceleft, Qt::Key_BraceLeft, 0x21}, {XK_quotedbl, Qt::Key_QuoteDbl, 0x27},
        {XK_asciitilde, Qt::Key_AsciiTilde, 0x32}, {XK_question, Qt::Key_Question, 0x2C},
        {XK_space, Qt::Key_Space, 0x31},   {XK_Return, Qt::Key_Return, 0x24},
        {XK_Escape, Qt::Key_Escape, 0x35}, {XK_Tab, Qt::Key_Tab, 0x30},
        {XK_BackSpace, Qt::Key_Backspace, 0x33}, {XK_Delete, Qt::Key_Delete, 0x75},
        {XK_F1, Qt::Key_F1, 0x7A},         {XK_F5, Qt::Key_F5, 0x60}, {XK_F20, Qt::Key_F20, 0x5A},
        {XK_Left, Qt::Key_Left, 0x7B},     {XK_Up, Qt::Key_Up, 0x7E},
        {XK_Page_Down, Qt::Key_PageDown, 0x79}, {XK_KP_Enter, Qt::Key_Enter, 0x4C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodes::virtualKeyForKeysym(c.keysym), std::optional<std::uint32_t>(c.virtualKey)) << std::hex << c.keysym;
        EXPECT_EQ(KeyCodes::virtualKeyForQtKey(c.qtKey), std::optional<std::uint32_t>(c.virtualKey)) << std::hex << c.qtKey;
    }
    EXPECT_EQ(KeyCodes::virtualKeyForQtKey(Qt::Key_Backtab), std::optional<std::uint32_t>(0x30));
    EXPECT_FALSE(KeyCodes::virtualKeyForQtKey(Qt::Key_Control).has_value());
    EXPECT_FALSE(KeyCodes::virtualKeyForKeysym(XK_eacute).has_value());
}

TEST(KeyCodes, QtModifiersFollowTheStoredConvention)
{
    EXPECT_EQ(KeyCodes::carbonModifiersForQt(Qt::ControlModifier), KeyCodes::commandMask);
    EXPECT_EQ(KeyCodes::carbonModifiersForQt(Qt::MetaModifier), KeyCodes::controlMask);
    EXPECT_EQ(KeyCodes::carbonModifiersForQt(Qt::AltModifier | Qt::ControlModifier), 0x0900u);
    EXPECT_EQ(KeyCodes::carbonModifiersForQt(Qt::ShiftModifier | Qt::KeypadModifier), KeyCodes::shiftMask);
}

TEST(KeyCodes, StoredShortcutsReadAsThisDesktopWritesThem)
{
    struct Case {
        const char* name;
        std::uint32_t virtualKey;
        std::uint32_t modifiers;
        const char16_t* storedText;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"open panel", 9, 0x0900, u"⌥⌘V", u"Ctrl+Alt+V"},
        {"image capture", 8, 0x1900, u"⌃⌥⌘C", u"Ctrl+Alt+Super+C"},
        {"all four in order", 0x0B, 0x1B00, u"⌃⌥⇧⌘B", u"Ctrl+Alt+Shift+Super+B"},
        {"Super alone", 0x0B, 0x1000, u"⌃B", u"Super+B"},
        // The key's own name, never the stored characters.
        {"shifted digit", 0x12, 0x0300, u"⇧⌘!", u"Ctrl+Shift+1"},
        {"function key", 0x60, 0x0100, u"⌘", u"Ctrl+F5"},
        {"arrow", 0x7B, 0x0800, u"⌥", u"Alt+Left"},
        {"space", 0x31, 0x0100, u"⌘ ", u"Ctrl+Space"},
        {"escape", 0x35, 0x0100, u"⌘\x1b", u"Ctrl+Esc"},
        {"return", 0x24, 0x0100, u"⌘\r", u"Ctrl+Return"},
        {"page down", 0x79, 0x0100, u"⌘", u"Ctrl+PgDown"},
        {"punctuation", 0x2B, 0x0900, u"⌥⌘,", u"Ctrl+Alt+,"},
        {"keypad", 0x53, 0x0100, u"⌘1", u"Ctrl+Num+1"},
        // A key code no table knows (a hand-edited file): the recorded key text stands in.
        {"unknown key", 0x0A, 0x0100, u"⌘§", u"Ctrl+§"},
        {"unknown key, no text", 0x0A, 0x0900, u"⌥⌘", u"Ctrl+Alt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCodes::shortcutText(c.virtualKey, c.modifiers, QString::fromUtf16(c.storedText)),
                  QString::fromUtf16(c.shown));
    }
    EXPECT_EQ(KeyCodes::shortcutKeyNames(9, 0x0900), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"),
                                                                   QStringLiteral("V")}));
}
