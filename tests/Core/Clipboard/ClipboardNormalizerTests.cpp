#include "Core/Clipboard/ClipboardNormalizer.h"

#include <gtest/gtest.h>

using namespace pastrelo;

TEST(ClipboardNormalizer, Table)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u""},
        {u" \t\r\n ", u""},
        {u"  Hello   World \n", u"hello world"},
        {u"A\tB\r\nC\fD\vE", u"a b c d e"},
        // No-break, line-separator, ideographic and next-line spaces are whitespace too.
        {u"x\u00A0y\u2028z\u3000w\u0085v", u"x y z w v"},
        {u"a\u200Bb", u"a\u200Bb"}, // a zero-width space is not whitespace
        {u"DÉJÀ Vu", u"déjà vu"},
        {u"ÀÉÎÕÜ", u"àéîõü"},
        {u"ÀÞ×ßÿµ Ÿ", u"àþ×ßÿµ ÿ"},
        {u"a\u00A0\u0085b", u"a b"},
        {u"already normal", u"already normal"},
        {u"\u0130stanbul", u"i\u0307stanbul"}, // full mapping, not the Turkish locale
        {u"STRASSE Straße", u"strasse straße"},
        {u"ＡＢＣ", u"ａｂｃ"},                  // no width folding
        {u"E\u0301", u"e\u0301"},              // no composition either
        {u"ПРИВЕТ МИР", u"привет мир"},
        {u"😀  Ok", u"😀 ok"},
    };
    for (const auto& [input, expected] : cases) {
        const QString text = QString::fromUtf16(input);
        EXPECT_EQ(ClipboardNormalizer::normalize(text), QString::fromUtf16(expected)) << text.toStdString();
    }
}
