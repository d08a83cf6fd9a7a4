#include "RtfConverter.h"

#include <QHash>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pastrelo::RtfConverter {
namespace {

enum class Destination : std::uint8_t {
    text,      // characters go to the output
    skipped,   // nothing inside is output
    fontTable, // read for the fonts' code pages only
    upr,       // \upr: an ANSI form and a {\*\ud} Unicode form of the same text
};

// Formatting state with the scope of one brace pair. openGroup() copies the parent's state into
// the child and closeGroup() pops it, so a change made inside a group ends with it.
struct Group {
    Destination destination = Destination::text;
    bool parentIsUpr = false;
    bool hidden = false;
    int unicodeSkip = 1; // \ucN: fallback characters that follow each \uN
    int font = -1;       // -1: the default font
};

enum class Word : std::uint8_t {
    // destinations
    skipDestination, fontTable, upr, ud,
    // output
    paragraph, tab, character, unicode,
    // state
    unicodeSkip, ansiCodePage, ansi, mac, pc, pca, font, defaultFont, fontCharset, fontCodePage,
    plain, hidden, binary,
};

struct WordInfo {
    Word word;
    char16_t character = 0;
};

// Control words by name, built on first use and shared by all conversions. The keys are views of
// string literals, which live as long as the program; a name built at run time would dangle here.
// Lookup is case-sensitive, and a word that is not listed has no effect beyond using up one
// fallback character.
const std::unordered_map<std::string_view, WordInfo>& words()
{
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        for (const std::string_view skipped :
             {"colortbl", "stylesheet", "info", "pict", "object", "objdata", "result", "header", "headerl",
              "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
              "atnauthor", "atndate", "atnref", "fldinst", "datafield", "themedata", "colorschememapping",
              "datastore", "latentstyles", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "revtbl",
              "filetbl", "generator", "userprops", "docvar", "nonshppict", "shpinst", "pgdsctbl", "private",
              "mmathPr", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "bkmkstart", "bkmkend",
              "xe", "tc", "pn", "protusertbl", "passwordhash", "wgrffmtfilter", "expandedcolortbl"})
            t.emplace(skipped, WordInfo{Word::skipDestination});
        t.emplace("fonttbl", WordInfo{Word::fontTable});
        t.emplace("upr", WordInfo{Word::upr});
        t.emplace("ud", WordInfo{Word::ud});
        for (const std::string_view paragraph : {"par", "line", "sect", "page", "row", "nestrow"})
            t.emplace(paragraph, WordInfo{Word::paragraph});
        for (const std::string_view tab : {"tab", "cell", "nestcell"})
            t.emplace(tab, WordInfo{Word::tab});
        const std::pair<std::string_view, char16_t> characters[] = {
            {"emdash", u'\u2014'},   {"endash", u'\u2013'},    {"emspace", u'\u2003'}, {"enspace", u'\u2002'},
            {"qmspace", u'\u2005'},  {"bullet", u'\u2022'},    {"lquote", u'\u2018'},  {"rquote", u'\u2019'},
            {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"zwj", u'\u200D'},     {"zwnj", u'\u200C'},
            {"ltrmark", u'\u200E'},  {"rtlmark", u'\u200F'},   {"zwbo", u'\u200B'},
        };
        for (const auto& [name, c] : characters)
            t.emplace(name, WordInfo{Word::character, c});
        t.emplace("u", WordInfo{Word::unicode});
        t.emplace("uc", WordInfo{Word::unicodeSkip});
        t.emplace("ansicpg", WordInfo{Word::ansiCodePage});
        t.emplace("ansi", WordInfo{Word::ansi});
        t.emplace("mac", WordInfo{Word::mac});
        t.emplace("pc", WordInfo{Word::pc});
        t.emplace("pca", WordInfo{Word::pca});
        t.emplace("f", WordInfo{Word::font});
        t.emplace("deff", WordInfo{Word::defaultFont});
        t.emplace("fcharset", WordInfo{Word::fontCharset});
        t.emplace("cpg", WordInfo{Word::fontCodePage});
        t.emplace("plain", WordInfo{Word::plain});
        t.emplace("v", WordInfo{Word::hidden});
        t.emplace("bin", WordInfo{Word::binary});
        return t;
    }();
    return table;
}

// Windows code page of a font character set; 0 means the document's code page.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0; // ANSI, default and symbol fonts
    }
}

// In these pages the second byte of a character can lie in the ASCII range, so a byte below 0x80
// cannot be judged alone. In 932, for example, 0x83 0x5C is one katakana letter, although 0x5C by
// itself is a backslash.
bool isMultiByteCodePage(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Tries several spellings because ICU knows different pages under different names; the first that
// opens wins. Null means that none did, and the caller has to provide for that.
ConverterPtr openConverter(int codePage)
{
    std::vector<QByteArray> names;
    if (codePage == 10000)
        names.push_back("macintosh");
    else if (codePage == 65001)
        names.push_back("UTF-8");
    names.push_back("windows-" + QByteArray::number(codePage));
    names.push_back("cp" + QByteArray::number(codePage));
    names.push_back("ibm-" + QByteArray::number(codePage));
    for (const QByteArray& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr converter(ucnv_open(name.constData(), &status));
        if (U_SUCCESS(status) && converter)
            return converter;
    }
    return nullptr;
}

// Control characters other than tab and line feed are never text.
bool isDroppedControl(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n';
}

// Holds the state of one conversion and is good for a single run(). It keeps a reference to the
// input, which must outlive it.
class Converter {
public:
    explicit Converter(const QByteArray& input) : m_in(input) {}

    std::optional<QString> run();

private:
    bool atEnd() const { return m_pos >= m_in.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(m_in.at(m_pos)); }
    Group& group() { return m_groups.back(); }

    // The overflow count is tested first: beyond the depth limit the top of the stack is the
    // deepest group that was kept, not the one being read, so its state says nothing about the
    // current bytes.
    bool outputSuppressed() const
    {
        return m_overflow > 0 || m_groups.back().destination != Destination::text || m_groups.back().hidden;
    }
    // One character of the fallback that follows a \uN is dropped; true when this one was.
    bool consumeUnicodeFallback()
    {
        if (m_fallbackLeft <= 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    int codePage() const;
    void appendByte(unsigned char byte);
    void appendChar(char16_t c);
    void flushBytes();

    void openGroup();
    bool closeGroup(); // false once the document's group is closed
    void readControl();
    void controlWord(std::string_view name, bool hasParameter, int parameter);

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    // Not empty while run() is reading: the checked "{\rtf" opening pushes the first group, and
    // reading stops when that one is popped.
    std::vector<Group> m_groups;
    int m_overflow = 0; // groups opened beyond maxGroupDepth
    int m_fallbackLeft = 0;
    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    // The font that the last \f inside the font table named; \fcharset and \cpg there apply to it.
    // -1 until one has been seen.
    int m_fontBeingDefined = -1;
    QHash<int, int> m_fontCodePages;
    // Opened converters by the code page asked for, so that switching back and forth between fonts
    // does not open them again. An entry may hold the 1252 fallback, or null if that failed too.
    std::unordered_map<int, ConverterPtr> m_converters;
    QByteArray m_pendingBytes;
    // The code page all of m_pendingBytes belongs to; appendByte() flushes before it changes.
    int m_pendingCodePage = 0;
    QString m_out;
};

// The group's font decides, then the default font, then the document. A font that is unknown, or
// stored with page 0, falls through to the document's page: with \ansicpg1251 and a font of
// charset 0, bytes are read as 1251.
int Converter::codePage() const
{
    int font = m_groups.back().font;
    if (font < 0)
        font = m_defaultFont;
    const int fontCodePage = m_fontCodePages.value(font, 0);
    return fontCodePage != 0 ? fontCodePage : m_documentCodePage;
}

void Converter::appendByte(unsigned char byte)
{
    const int page = codePage();
    // ASCII takes a short cut past the converter only when nothing is pending. Otherwise it must
    // queue behind the earlier bytes, and in a double-byte page it may be the second half of a
    // character.
    if (byte < 0x80 && !isMultiByteCodePage(page) && m_pendingBytes.isEmpty()) {
        if (!isDroppedControl(byte))
            m_out.append(QChar(static_cast<char16_t>(byte)));
        return;
    }
    // A font change can switch pages in mid-run, so what was gathered is decoded with its own page
    // first.
    if (!m_pendingBytes.isEmpty() && page != m_pendingCodePage)
        flushBytes();
    m_pendingCodePage = page;
    m_pendingBytes.append(static_cast<char>(byte));
    // Decode long runs in pieces; after an ASCII byte no double-byte character is cut in two.
    if (m_pendingBytes.size() >= 65536 && (byte < 0x80 || !isMultiByteCodePage(page) || m_pendingBytes.size() >= (1 << 20)))
        flushBytes();
}

void Converter::appendChar(char16_t c)
{
    flushBytes();
    if (!isDroppedControl(c))
        m_out.append(QChar(c));
}

// Decodes the pending bytes onto the end of m_out and empties the buffer. With no converter, or
// when decoding fails, ASCII bytes are kept and each other byte becomes U+FFFD, so the rest of the
// text survives.
void Converter::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    auto found = m_converters.find(m_pendingCodePage);
    if (found == m_converters.end()) {
        ConverterPtr converter = openConverter(m_pendingCodePage);
        // The fallback is stored under the page that failed, so the failed names are not tried
        // again at the next flush.
        if (!converter)
            converter = openConverter(1252);
        found = m_converters.emplace(m_pendingCodePage, std::move(converter)).first;
    }
    UConverter* converter = found->second.get();
    bool decoded = false;
    if (converter) {
        const qsizetype start = m_out.size();
        // Worst-case room, cut back below to what was written: 3 bytes reserve 8 units.
        // appendByte() flushes at 1 MiB at the latest, which keeps this well inside int32_t.
        const int32_t capacity = static_cast<int32_t>(m_pendingBytes.size()) * 2 + 2;
        m_out.resize(start + capacity);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(m_out.data() + start), capacity,
                                             m_pendingBytes.constData(), static_cast<int32_t>(m_pendingBytes.size()),
                                             &status);
        decoded = U_SUCCESS(status);
        qsizetype end = start;
        if (decoded) {
            // Converters substitute SUB (U+001A) for bytes they cannot map.
            QChar* data = m_out.data();
            // Filters in place. `end` never passes `i`, so no unit is overwritten before it has
            // been read.
            for (qsizetype i = start; i < start + length; ++i) {
                const char16_t c = data[i].unicode();
                if (c == 0x1A)
                    data[end++] = QChar(QChar::ReplacementCharacter);
                else if (!isDroppedControl(c))
                    data[end++] = data[i];
            }
        }
        m_out.resize(end);
    }
    if (!decoded) {
        for (const char byte : std::as_const(m_pendingBytes))
            m_out.append(static_cast<unsigned char>(byte) < 0x80 ? QChar(static_cast<char16_t>(byte)) : QChar(QChar::ReplacementCharacter));
    }
    m_pendingBytes.clear();
}

void Converter::openGroup()
{
    m_fallbackLeft = 0;
    // Deeper groups are only counted, which bounds the stack on hostile nesting while closing
    // braces still match. With 512 groups open, the next '{' makes m_overflow 1 and its '}' brings
    // it back to 0.
    if (m_overflow > 0 || static_cast<int>(m_groups.size()) >= maxGroupDepth) {
        ++m_overflow;
        return;
    }
    Group child = m_groups.empty() ? Group{} : m_groups.back();
    // Recomputed for each child, as the copied flag describes the parent's own parent. Groups
    // further down inherit the skipped or text destination instead.
    child.parentIsUpr = child.destination == Destination::upr;
    if (child.parentIsUpr)
        child.destination = Destination::skipped; // the ANSI form; {\*\ud} turns text back on
    m_groups.push_back(child);
}

bool Converter::closeGroup()
{
    m_fallbackLeft = 0;
    if (m_overflow > 0) {
        --m_overflow;
        return true;
    }
    m_groups.pop_back();
    return !m_groups.empty();
}

// Reads one control word or control symbol and leaves m_pos after it. Letters make a word with an
// optional signed number, passed to controlWord(); any other byte is a symbol and is handled here.
void Converter::readControl()
{
    // m_pos is just past the backslash.
    if (atEnd())
        return;
    const unsigned char c = peek();
    const auto isLetter = [](unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); };
    const auto isDigit = [](unsigned char b) { return b >= '0' && b <= '9'; };

    if (isLetter(c)) {
        const qsizetype nameStart = m_pos;
        while (!atEnd() && isLetter(peek()))
            ++m_pos;
        const qsizetype nameLength = m_pos - nameStart;
        bool hasParameter = false;
        bool negative = false;
        std::int64_t value = 0;
        // A minus belongs to the word only when a digit follows. In "\par-x" it stays in the input
        // and is printed as text.
        if (!atEnd() && peek() == '-' && m_pos + 1 < m_in.size() &&
            isDigit(static_cast<unsigned char>(m_in.at(m_pos + 1)))) {
            negative = true;
            ++m_pos;
        }
        while (!atEnd() && isDigit(peek())) {
            hasParameter = true;
            // Further digits are consumed but no longer added, so a number of any length cannot
            // overflow 64 bits; the clamp below then brings it into int range.
            if (value < 100'000'000'000)
                value = value * 10 + (peek() - '0');
            ++m_pos;
        }
        if (!atEnd() && peek() == ' ')
            ++m_pos; // the delimiter space belongs to the control word
        if (negative)
            value = -value;
        value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
        // Real control words are at most 32 letters long; longer runs are unknown words.
        const std::string_view name =
            nameLength <= 32 ? std::string_view(m_in.constData() + nameStart, static_cast<size_t>(nameLength))
                             : std::string_view();
        controlWord(name, hasParameter, static_cast<int>(value));
        return;
    }

    ++m_pos;
    if (c == '\'') {
        const auto hexValue = [](unsigned char b) -> int {
            if (b >= '0' && b <= '9') return b - '0';
            if (b >= 'a' && b <= 'f') return b - 'a' + 10;
            if (b >= 'A' && b <= 'F') return b - 'A' + 10;
            return -1;
        };
        // Two hex digits; a cut-short escape drops the digit it has.
        int byte = 0;
        int digits = 0;
        // "\'e9" gives 14 * 16 + 9 = 233, an e with acute accent in page 1252. In "\'4z" the loop
        // stops at z, the 4 is dropped and z is read as ordinary text.
        while (digits < 2 && !atEnd()) {
            const int value = hexValue(peek());
            if (value < 0)
                break;
            byte = byte * 16 + value;
            ++digits;
            ++m_pos;
        }
        if (digits < 2)
            byte = -1;
        // The fallback is tested first, so that even a malformed escape counts as one of its
        // characters.
        if (consumeUnicodeFallback() || byte < 0)
            return;
        if (m_overflow > 0)
            return;
        if (group().destination == Destination::text && !group().hidden)
            appendByte(static_cast<unsigned char>(byte));
        return;
    }
    if (consumeUnicodeFallback())
        return;
    if (c == '*') {
        if (m_overflow == 0 && !m_groups.empty())
            group().destination = Destination::skipped;
        return;
    }
    if (outputSuppressed())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // An escaped brace or backslash goes through the byte path, so it stays in order with
        // bytes still waiting to be decoded.
        appendByte(c);
        break;
    case '~':
        appendChar(u'\u00A0');
        break;
    case '_':
        appendChar(u'\u2011');
        break;
    case '\n':
    case '\r':
        appendChar(u'\n');
        break;
    default: // \- optional hyphen, \| \: and unknown symbols
        break;
    }
}

// Applies one control word. The order of the checks matters: \bin first, then the fallback and the
// depth limit, then the destinations that ignore most words, and last the words that act in a text
// group.
void Converter::controlWord(std::string_view name, bool hasParameter, int parameter)
{
    const auto& table = words();
    const auto found = table.find(name);
    if (found == table.end()) {
        consumeUnicodeFallback();
        return;
    }
    const WordInfo info = found->second;
    // Handled before the group's state is looked at, because the bytes must be jumped over in
    // skipped and too deep groups as well; a brace among them would upset the nesting. A count
    // beyond the input stops at its end.
    if (info.word == Word::binary) {
        // Raw bytes follow; they may hold anything, braces included.
        const qsizetype count = hasParameter && parameter > 0 ? parameter : 0;
        m_pos = std::min(m_in.size(), m_pos + count);
        consumeUnicodeFallback();
        return;
    }
    // A control word counts as one fallback character and is then not carried out.
    if (consumeUnicodeFallback() || m_overflow > 0)
        return;

    Group& g = group();
    if (g.destination == Destination::skipped) {
        if (info.word == Word::ud && g.parentIsUpr)
            g.destination = Destination::text;
        return;
    }
    // Builds the font-to-page map. "{\f1\fcharset204 ...;}" stores 1251 for font 1, and a later
    // \cpg for the same font replaces that. The font names are not output, since this destination
    // is not text.
    if (g.destination == Destination::fontTable) {
        if (info.word == Word::font)
            m_fontBeingDefined = parameter;
        else if (info.word == Word::fontCharset && m_fontBeingDefined >= 0)
            m_fontCodePages.insert(m_fontBeingDefined, codePageOfCharset(parameter));
        else if (info.word == Word::fontCodePage && m_fontBeingDefined >= 0 && parameter > 0)
            m_fontCodePages.insert(m_fontBeingDefined, parameter);
        else if (info.word == Word::skipDestination)
            g.destination = Destination::skipped;
        return;
    }
    if (g.destination == Destination::upr) {
        if (info.word == Word::skipDestination)
            g.destination = Destination::skipped;
        return;
    }

    switch (info.word) {
    case Word::skipDestination:
        g.destination = Destination::skipped;
        break;
    case Word::fontTable:
        g.destination = Destination::fontTable;
        break;
    case Word::upr:
        g.destination = Destination::upr;
        break;
    case Word::ud:
        break;
    case Word::paragraph:
        if (!g.hidden)
            appendChar(u'\n');
        break;
    case Word::tab:
        if (!g.hidden)
            appendChar(u'\t');
        break;
    case Word::character:
        if (!g.hidden)
            appendChar(info.character);
        break;
    case Word::unicode:
        // Signed 16-bit values, as older writers emit them; anything outside is no character.
        if (!g.hidden && hasParameter && parameter >= -32768 && parameter <= 65535)
            appendChar(static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter));
        // Set even when the character itself was hidden or out of range, as the fallback is in the
        // input all the same.
        m_fallbackLeft = g.unicodeSkip;
        break;
    case Word::unicodeSkip:
        // The upper bound keeps a huge count from swallowing the text that follows.
        g.unicodeSkip = std::clamp(parameter, 0, 16);
        break;
    case Word::ansiCodePage:
        if (parameter > 0)
            m_documentCodePage = parameter;
        break;
    case Word::ansi:
        // The last of these words wins, so in the usual order "\ansi\ansicpg1251" the page ends up
        // as 1251.
        m_documentCodePage = 1252;
        break;
    case Word::mac:
        m_documentCodePage = 10000;
        break;
    case Word::pc:
        m_documentCodePage = 437;
        break;
    case Word::pca:
        m_documentCodePage = 850;
        break;
    case Word::font:
        g.font = parameter;
        break;
    case Word::defaultFont:
        m_defaultFont = parameter;
        break;
    case Word::plain:
        g.font = -1;
        g.hidden = false;
        break;
    case Word::hidden:
        g.hidden = !hasParameter || parameter != 0;
        break;
    case Word::fontCharset:
    case Word::fontCodePage:
    case Word::binary:
        break;
    }
}

std::optional<QString> Converter::run()
{
    // Leading white space (and a byte-order mark) is tolerated; then the document must open.
    if (m_in.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
        ++m_pos;
    if (!QByteArrayView(m_in).sliced(m_pos).startsWith("{\\rtf"))
        return std::nullopt;

    // Capped, as a large input may be mostly pictures that give no text; the string grows beyond
    // this if needed.
    m_out.reserve(std::min<qsizetype>(m_in.size(), 1 << 20));
    while (!atEnd()) {
        const unsigned char c = peek();
        ++m_pos;
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            if (!closeGroup()) {
                m_pos = m_in.size(); // the document is complete; trailing bytes are not part of it
                break;
            }
            break;
        case '\\':
            readControl();
            break;
        // Raw line ends are only layout of the RTF source; breaks in the text come from \par and
        // its like. They are passed over without using up a fallback character.
        case '\r':
        case '\n':
        case '\0':
            break;
        default:
            if (c < 0x20 && c != '\t')
                break;
            if (consumeUnicodeFallback() || outputSuppressed())
                break;
            if (c == '\t')
                appendChar(u'\t');
            else
                appendByte(c);
            break;
        }
    }
    // Bytes at the end of the text are still pending here and must be decoded before the output is
    // complete.
    flushBytes();

    // \uN pairs that do not pair up would be lone surrogates; replace them.
    const qsizetype length = m_out.size();
    QChar* data = m_out.data();
    for (qsizetype i = 0; i < length; ++i) {
        // A high half directly followed by a low half is stepped over as one pair. A replacement
        // takes one unit for one, so the length read above stays right.
        if (data[i].isHighSurrogate() && i + 1 < length && data[i + 1].isLowSurrogate())
            ++i;
        else if (data[i].isSurrogate())
            data[i] = QChar(QChar::ReplacementCharacter);
    }
    return m_out;
}

} // namespace

std::optional<QString> plainText(const QByteArray& rtf)
{
    Converter converter(rtf);
    return converter.run();
}

} // namespace pastrelo::RtfConverter
