/*
 * Turns RTF byte strings into plain text through RtfConverter::plainText and compares the result
 * with expected text. The result is optional: no value means the input does not start as RTF,
 * while a damaged document still yields the text that could be read. Tables of small cases pin
 * down single rules, with convert() and u() wrapping the literals. The later tests build their
 * input in code to try nesting depth, sizes above ten megabytes and random edits, and there they
 * check sizes, counts or surrogate pairing as well as text. The tests share no state, so they can
 * run in any order.
 */
#include "Core/Clipboard/RtfConverter.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace pastrelo;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// QByteArray(const char*) stops at the first NUL, so input that holds a NUL byte cannot go through
// here. Tests that need one build a QByteArray with an explicit size and call plainText
// themselves.
std::optional<QString> convert(const char* rtf)
{
    return RtfConverter::plainText(QByteArray(rtf));
}

} // namespace

TEST(RtfConverter, ConvertsDocuments)
{
    struct Case {
        const char* name;
        const char* rtf;
        const char* expected;
    };
    const Case cases[] = {
        {"plain paragraph", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}\f0\pard Hello, world!\par})",
         "Hello, world!\n"},
        {"empty document", R"({\rtf1})", ""},
        {"nested groups", R"({\rtf1 a{\b b{\i c}d}e})", "abcde"},
        {"delimiter space is consumed, others kept", R"({\rtf1\b  two\b0  spaces})", " two spaces"},
        {"line breaks in the source are not text", "{\\rtf1 one\r\ntwo\nthree}", "onetwothree"},
        {"backslash-newline is a paragraph", "{\\rtf1 one\\\ntwo}", "one\ntwo"},
        {"breaks and tabs", R"({\rtf1 a\line b\tab c\cell d\row e\sect f\page g})", "a\nb\tc\td\ne\nf\ng"},
        {"escaped specials", R"({\rtf1 \{braces\} and \\backslash})", "{braces} and \\backslash"},
        {"symbols", R"({\rtf1 a\~b\_c\-d\emdash\endash\bullet\lquote x\rquote\ldblquote y\rdblquote})",
         "a\u00A0b\u2011cd\u2014\u2013\u2022\u2018x\u2019\u201Cy\u201D"},
        {"unknown words and symbols are ignored", R"({\rtf1\foo42 a\|b\:c\xyzzy-7 d})", "abcd"},
        // Unicode escapes and their fallbacks.
        {"\\u with one fallback", R"({\rtf1 caf\u233?s})", "cafés"},
        {"\\uc2 skips two, hex escapes count as one", R"({\rtf1\uc2 \u8364\'80\'80 euro})", "€ euro"},
        {"\\uc0 skips nothing", R"({\rtf1\uc0\u8212  x})", "— x"},
        {"\\uc is group-local", R"({\rtf1 {\uc2 x}\u8364?y})", "x€y"},
        {"a brace ends the fallback", R"({\rtf1\uc3 \u8364{x}y})", "€xy"},
        {"negative values", R"({\rtf1 \u-4064?})", "\uF020"},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?!})", "😀!"},
        {"lone surrogate is replaced", R"({\rtf1 \u-10179?x})", "\uFFFDx"},
        {"out-of-range \\u is no character", R"({\rtf1 a\u99999999999999999?b})", "ab"},
        // Code pages.
        {"cp1252 hex escapes", R"({\rtf1\ansi r\'e9sum\'e9 \'93q\'94 \'80 \'96})", "résumé “q” € –"},
        {"\\ansicpg1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", "Привет"},
        {"font charset decides the code page",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fswiss\fcharset204 Arial Cyr;}}\f0 \'e9{\f1 \'e9}\'e9})",
         "éйé"},
        {"double-byte code page with a literal trail byte",
         R"({\rtf1\ansi{\fonttbl{\f2\fnil\fcharset128 MS Mincho;}}\f2 \'82\'a0\'83A})", "あア"},
        {"\\mac", R"({\rtf1\mac \'8e})", "é"},
        {"unmappable bytes are replacement characters",
         R"({\rtf1{\fonttbl{\f2\fcharset128 M;}}\f2 a\'ff\'ffb\'82})", "a\uFFFD\uFFFDb\uFFFD"},
        {"control characters are dropped", R"({\rtf1 a\'00\'07\u0 \u13 \'09b})", "a\tb"},
        // Destinations that are not text.
        {"tables and metadata are skipped",
         R"({\rtf1{\fonttbl{\f0 Times;}}{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title Secret title}{\author Someone}}body})",
         "body"},
        {"ignorable destinations", R"({\rtf1 a{\*\generator Writer 1.0;}{\*\unknowndest text {nested} more}b})", "ab"},
        {"picture with hex data", R"({\rtf1 a{\pict\pngblip\picw10 89504e470d0a1a0a}b})", "ab"},
        {"picture with binary data holding braces", "{\\rtf1 x{\\pict\\bin4 }}{{ }y}", "xy"},
        {"object and result", R"({\rtf1 a{\object\objemb{\*\objdata 0105}{\result{\pict 00}}}b})", "ab"},
        {"field keeps its result only",
         R"({\rtf1 see {\field{\*\fldinst HYPERLINK "https://example.com"}{\fldrslt the site}}.})", "see the site."},
        {"unstarred field instruction", R"({\rtf1 {\field{\fldinst PAGE}{\fldrslt 3}}})", "3"},
        {"headers, footers and footnotes",
         R"({\rtf1{\header head}{\footer foot}text{\footnote note}.})", "text."},
        {"hidden text", R"({\rtf1 a{\v hidden}b\v c\v0 d\v e\plain f})", "abdf"},
        {"\\upr takes the Unicode form", R"({\rtf1 {\upr{ansi}{\*\ud{uni\u8364?}}} end})", "uni€ end"},
        {"list text is kept", R"({\rtf1{\listtext \'95\tab}Item})", "•\tItem"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = convert(c.rtf);
        // ASSERT ends the test here because dereferencing an empty optional is undefined; the
        // comparison below uses EXPECT so that one wrong case does not hide the others.
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, u(c.expected)) << c.name;
    }
}

TEST(RtfConverter, ReadsWhatRealWritersProduce)
{
    // The shape of an office writer's clipboard RTF, trailing NUL included.
    const QByteArray office =
        "{\\rtf1\\ansi\\deff4\\adeflang1025\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
        "{\\f4\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\n"
        "{\\stylesheet{\\s0\\snext0\\ql\\widctlpar\\hyphpar0\\ltrpar\\cf0\\kerning1\\dbch\\af7\\langfe2052\\dbch\\af8"
        "\\afs24\\alang1081\\loch\\f4\\fs24\\lang1033 Normal;}}\n"
        "{\\*\\generator Writer/7.4$Linux_X86_64}{\\info{\\creatim\\yr2024\\mo1\\dy1\\hr10\\min0}}\n"
        "\\formshade{\\*\\pgdsctbl{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838 Default Page Style;}}\n"
        "\\paperh16838\\paperw11906\\sectd\\sbknone\\pgndec{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain "
        "\\s0\\ql\\widctlpar\\ltrpar\\cf0\\kerning1\\dbch\\af7\\loch\\f4\\fs24\\lang1033{\\rtlch \\ltrch\\loch\n"
        "Caf\\u233\\'e9 na\\u239\\'efve \\u8212\\'97 r\\'e9sum\\'e9}\n"
        "\\par \\pard\\plain \\s0{\\b\\rtlch \\ltrch\\loch Second} line\n"
        "\\par }";
    // The added NUL is a counted byte of the array, after the closing brace. It must not show up
    // as a character at the end of the text.
    QByteArray withNul = office;
    withNul.append('\0');
    EXPECT_EQ(RtfConverter::plainText(withNul), u("Café naïve — résumé\nSecond line\n"));

    // The shape of a Cocoa text view's RTF.
    const QByteArray cocoa =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
        "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;}\n"
        "{\\*\\expandedcolortbl;;}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
        "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n"
        "\n"
        "\\f0\\fs24 \\cf0 Hello\\\n"
        "second line \\'96 \\uc0\\u8364  price}";
    EXPECT_EQ(RtfConverter::plainText(cocoa), u("Hello\nsecond line – € price"));
}

TEST(RtfConverter, RejectsWhatIsNotRtf)
{
    // The opening brace and \rtf have to be adjacent and come first, so RTF embedded in HTML or a
    // space after the brace is refused. Refusal is an empty optional, unlike the empty string that
    // a valid document without text gives.
    for (const char* notRtf : {"", "hello", "rtf1 text", "{\\rtx1 x}", "<html>{\\rtf1}</html>", "{ \\rtf1 x}"})
        EXPECT_FALSE(convert(notRtf).has_value()) << notRtf;
    // White space and a UTF-8 byte order mark before the opening brace are the two things
    // tolerated ahead of the signature.
    EXPECT_EQ(convert(" \r\n{\\rtf1 leading space}"), u("leading space"));
    EXPECT_EQ(convert("\xEF\xBB\xBF{\\rtf1 bom}"), u("bom"));
}

TEST(RtfConverter, MalformedInputGivesWhatCouldBeRead)
{
    struct Case {
        const char* name;
        // A QByteArray rather than a C string, so that a case can carry a NUL byte or a word built
        // by concatenation.
        QByteArray rtf;
        const char* expected;
    };
    const Case cases[] = {
        {"missing closing braces", "{\\rtf1 abc{\\b def", "abcdef"},
        {"text after the document's end", "{\\rtf1 a}}}b{c}", "a"},
        {"truncated control word", "{\\rtf1 abc\\pa", "abc"},
        {"truncated after backslash", "{\\rtf1 abc\\", "abc"},
        {"truncated hex escape", "{\\rtf1 abc\\'e", "abc"},
        {"invalid hex escape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"truncated \\u fallback", "{\\rtf1\\uc5 \\u8364", "€"},
        {"\\bin longer than the input", "{\\rtf1 a\\bin999999 bcd}", "a"},
        {"negative \\bin", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"overlong control word", "{\\rtf1 a\\" + QByteArray(100, 'p') + "ar b}", "ab"},
        {"huge parameter", "{\\rtf1\\uc99999999999999999999 \\u8364 abc}", "€"},
        {"NUL and control bytes in text", QByteArray("{\\rtf1 a\0b\x01" "c}", 13), "abc"},
        {"hex escape with one digit", "{\\rtf1 a\\'eg}", "ag"},
        {"unescaped 8-bit bytes use the code page", "{\\rtf1\\ansi caf\xe9}", "café"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = RtfConverter::plainText(c.rtf);
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, u(c.expected)) << c.name;
    }
}

TEST(RtfConverter, DeepNestingIsBounded)
{
    // The document's own brace takes one level, so the x sits at depth maxGroupDepth - 1, just
    // inside the limit.
    const int within = RtfConverter::maxGroupDepth - 2;
    const QByteArray shallow = "{\\rtf1 " + QByteArray(within, '{') + "x" + QByteArray(within, '}') + "y}";
    EXPECT_EQ(RtfConverter::plainText(shallow), u("xy"));

    // Far beyond the limit: the deep content is dropped, what follows it is still read.
    const int deep = 1'000'000;
    // Closing braces of the dropped groups still have to be matched against their opening ones. If
    // they were not, the surplus would close the document early and the b would be lost, as in the
    // case of text after the document's end.
    const QByteArray hostile = "{\\rtf1 a" + QByteArray(deep, '{') + "hidden" + QByteArray(deep, '}') + "b}";
    EXPECT_EQ(RtfConverter::plainText(hostile), u("ab"));

    // Without closing braces the input ends while still beyond the limit; the a read before it
    // must survive.
    const QByteArray unclosed = "{\\rtf1 a" + QByteArray(deep, '{') + "z";
    EXPECT_EQ(RtfConverter::plainText(unclosed), u("a"));
}

TEST(RtfConverter, ConvertsTenMegabytes)
{
    const QByteArray unit = "Word caf\\'e9 \\u8212? {\\b bold {\\i it}}\\par\n";
    const QString expectedUnit = u("Word café — bold it\n");
    // The division rounds down, so one more repeat lifts the total over the target: a unit is 43
    // bytes, 10485760 / 43 gives 243854, and 243855 units make 10485765 bytes.
    const int repeats = 10 * 1024 * 1024 / unit.size() + 1;
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    rtf.reserve(rtf.size() + unit.size() * repeats + 2);
    for (int i = 0; i < repeats; ++i)
        rtf.append(unit);
    rtf.append('}');
    ASSERT_GE(rtf.size(), 10 * 1024 * 1024);

    const std::optional<QString> text = RtfConverter::plainText(rtf);
    ASSERT_TRUE(text.has_value());
    // Asserted first, since the checks of both ends mean little when the length is off. Together
    // with the newline count they catch lost or doubled units without building a second text of
    // the same size.
    ASSERT_EQ(text->size(), expectedUnit.size() * repeats);
    EXPECT_EQ(text->left(expectedUnit.size()), expectedUnit);
    EXPECT_EQ(text->right(expectedUnit.size()), expectedUnit);
    EXPECT_EQ(text->count(QLatin1Char('\n')), repeats);

    // One 10 MB run of hex escapes and one of plain bytes, without any group.
    QByteArray hex = "{\\rtf1\\ansi ";
    // Four bytes of input for each character, so 12 MiB of escapes must shrink to 3 MiB
    // characters.
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        hex.append("\\'e9");
    hex.append('}');
    const std::optional<QString> decoded = RtfConverter::plainText(hex);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 3 * 1024 * 1024);
    EXPECT_EQ(decoded->count(QChar(0xE9)), decoded->size());

    // Long double-byte runs are decoded in pieces without cutting a character in two.
    QByteArray japanese = "{\\rtf1{\\fonttbl{\\f1\\fcharset128 M;}}\\f1 ";
    // Every third character has its trail byte as a plain A, the others have both bytes escaped.
    // If a piece ended between lead and trail byte, the halves would decode to something else and
    // the counts of 100'000 and 200'000 below would not hold.
    for (int i = 0; i < 300'000; ++i)
        japanese.append(i % 3 == 0 ? "\\'83A" : "\\'82\\'a0");
    japanese.append('}');
    const std::optional<QString> kana = RtfConverter::plainText(japanese);
    ASSERT_TRUE(kana.has_value());
    EXPECT_EQ(kana->size(), 300'000);
    EXPECT_EQ(kana->count(u("ア")), 100'000);
    EXPECT_EQ(kana->count(u("あ")), 200'000);
}

TEST(RtfConverter, SurvivesMutatedInput)
{
    const QByteArray seed =
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset128 B;}}{\\colortbl;\\red1;}"
        "\\f0 a\\'e9\\u8212?{\\f1 \\'82\\'a0}{\\*\\x y}{\\pict\\bin3 {}}{\\upr{a}{\\*\\ud{b}}}\\uc2\\u1?? c\\par}";
    // A fixed seed makes the edits the same on each run, so the round number in a failure message
    // is enough to find the input again.
    QRandomGenerator random(20240501);
    // Mostly characters with a meaning in RTF, so that edits hit the syntax, plus two bytes above
    // 0x7F. The draws use sizeof - 1 to leave out the terminating NUL.
    static constexpr char alphabet[] = "{}\\'*?-0123456789abcdefuvx \n\xe9\x82";
    for (int round = 0; round < 5000; ++round) {
        QByteArray mutated = seed;
        const int edits = 1 + random.bounded(8);
        for (int e = 0; e < edits; ++e) {
            const int at = random.bounded(static_cast<int>(mutated.size()));
            switch (random.bounded(3)) {
            case 0:
                mutated[at] = alphabet[random.bounded(static_cast<int>(sizeof(alphabet) - 1))];
                break;
            case 1:
                // Removes one to four bytes; QByteArray cuts the count short when it runs past the
                // end.
                mutated.remove(at, 1 + random.bounded(4));
                break;
            default:
                mutated.insert(at, alphabet[random.bounded(static_cast<int>(sizeof(alphabet) - 1))]);
                break;
            }
            // The position is drawn below the size, which must therefore not be zero. Eight edits
            // take away at most 32 bytes, less than the seed holds, so this matters only if the
            // seed is shortened or the edits grow.
            if (mutated.isEmpty())
                break;
        }
        const std::optional<QString> text = RtfConverter::plainText(mutated);
        // An empty optional is a valid outcome, since an edit may hit the signature at the start.
        // When there is text, a high surrogate must be followed by its low one; the loop then
        // steps over both, and any surrogate met on its own fails.
        if (text) {
            for (qsizetype i = 0; i < text->size(); ++i) {
                const QChar c = text->at(i);
                if (c.isHighSurrogate() && i + 1 < text->size() && text->at(i + 1).isLowSurrogate())
                    ++i;
                else
                    ASSERT_FALSE(c.isSurrogate()) << "lone surrogate in round " << round;
            }
        }
    }
}
