#include "SearchForm.h"

#include "Core/Clipboard/CharacterBreaks.h"
#include "Core/Clipboard/ClipboardNormalizer.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pastrelo::SearchForm {
namespace {

// Below U+0300 every character is its own composed form and nothing combines with it.
bool mayNeedComposition(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; });
}

QString composed(QString text)
{
    if (!mayNeedComposition(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.normalized(QString::NormalizationForm_C);
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.utf16()),
                                    static_cast<int32_t>(text.size()));
    const int32_t done = nfc->spanQuickCheckYes(source, status);
    if (U_FAILURE(status) || done == source.length())
        return text;
    icu::UnicodeString result(source, 0, done);
    nfc->normalizeSecondAndAppend(result, source.tempSubString(done), status);
    if (U_FAILURE(status))
        return text.normalized(QString::NormalizationForm_C);
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

// Characters that ICU breaks on both sides whatever their neighbours: those of the cluster
// classes Other and Control (the other classes join with something).
bool breaksAround(UChar32 c)
{
    const auto kind = static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
    return kind == U_GCB_OTHER || kind == U_GCB_CONTROL;
}

bool breaksAroundAscii(unsigned char c)
{
    static const std::array<bool, 128> table = [] {
        std::array<bool, 128> result{};
        for (UChar32 code = 0; code < 128; ++code)
            result[static_cast<std::size_t>(code)] = breaksAround(code);
        return result;
    }();
    return table[c];
}

// A text of such characters only has a boundary at every code point: ICU is asked only about
// the others.
bool breaksEverywhere(const QByteArray& bytes)
{
    const auto* units = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int32_t length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        if (units[i] < 0x80) {
            if (!breaksAroundAscii(units[i]))
                return false;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(units, i, length, c);
        if (c < 0 || !breaksAround(c))
            return false;
    }
    return true;
}

bool isCodePointStart(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::vector<std::uint32_t> innerPositions(const QByteArray& bytes)
{
    std::vector<std::uint32_t> inner;
    if (bytes.isEmpty() || breaksEverywhere(bytes))
        return inner;
    icu::BreakIterator* iterator = characterBreakIterator();
    if (!iterator)
        return inner; // without ICU's break data every code point counts as a character
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, bytes.constData(), bytes.size(), &status);
    if (U_FAILURE(status))
        return inner;
    iterator->setText(text, status);
    if (U_SUCCESS(status)) {
        int32_t start = iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
            for (int32_t i = start + 1; i < end; ++i) {
                if (isCodePointStart(bytes[i]))
                    inner.push_back(static_cast<std::uint32_t>(i));
            }
            start = end;
        }
    }
    // The iterator keeps a shallow clone of the UText; point it elsewhere before the text goes away.
    static const icu::UnicodeString empty;
    iterator->setText(empty);
    utext_close(text);
    return inner;
}

// Lower case gives σ for every capital sigma, while a text may hold the final form ς: both are
// one letter to a search, whichever side has which. (The only lower-case letter whose form
// depends on its neighbours; the others that change with context do so by language.) Both
// are two bytes in UTF-8, so nothing after it moves.
QByteArray withFinalSigmaFolded(QByteArray bytes)
{
    static const QByteArray finalSigma = QStringLiteral(u"\u03C2").toUtf8();
    static const QByteArray sigma = QStringLiteral(u"\u03C3").toUtf8();
    if (bytes.contains(finalSigma))
        bytes.replace(finalSigma, sigma);
    return bytes;
}

QByteArray comparableBytes(const QString& text)
{
    return withFinalSigmaFolded(composed(ClipboardNormalizer::normalize(text)).toUtf8());
}

bool isBoundary(std::span<const std::uint32_t> inner, qsizetype position)
{
    return inner.empty() || !std::binary_search(inner.begin(), inner.end(), static_cast<std::uint32_t>(position));
}

} // namespace

Form make(const QString& text)
{
    Form form;
    form.bytes = comparableBytes(text);
    form.inner = innerPositions(form.bytes);
    return form;
}

Phrase::Phrase(const QString& query)
    : m_bytes(comparableBytes(query))
{
    if (m_bytes.size() > 2 && static_cast<unsigned char>(m_bytes[0]) >= 0xC0)
        m_firstAnchor = 1;
}

bool Phrase::matchesAt(const char* text, qsizetype position, std::span<const std::uint32_t> inner) const
{
    const qsizetype m = m_bytes.size();
    return std::memcmp(text + position, m_bytes.constData(), static_cast<std::size_t>(m)) == 0
        && isBoundary(inner, position) && isBoundary(inner, position + m);
}

qsizetype Phrase::find(const char* text, qsizetype size, qsizetype from, std::span<const std::uint32_t> inner) const
{
    const qsizetype m = m_bytes.size();
    if (m == 0)
        return from <= size ? from : -1;
    const qsizetype lastStart = size - m;
    qsizetype i = from;
#if defined(__SSE2__)
    // Sixteen candidate starts at a time: both anchor bytes must fit before the rest is compared.
    const __m128i first = _mm_set1_epi8(m_bytes[m_firstAnchor]);
    const __m128i last = _mm_set1_epi8(m_bytes[m - 1]);
    const auto candidates = [&](qsizetype at) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + m_firstAnchor));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + m - 1));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
    };
    const auto firstMatchAmong = [&](qsizetype at, unsigned mask) -> qsizetype {
        while (mask != 0) {
            const qsizetype position = at + __builtin_ctz(mask);
            if (matchesAt(text, position, inner))
                return position;
            mask &= mask - 1;
        }
        return -1;
    };
    for (; i + 15 <= lastStart; i += 16) {
        if (const qsizetype found = firstMatchAmong(i, candidates(i)); found >= 0)
            return found;
    }
    if (i <= lastStart && lastStart >= 15) {
        // The rest in one block that overlaps the last one, its starts already looked at left out.
        const qsizetype at = lastStart - 15;
        return firstMatchAmong(at, candidates(at) & ~((1u << (i - at)) - 1));
    }
#endif
    for (; i <= lastStart; ++i) {
        if (text[i + m - 1] == m_bytes[m - 1] && matchesAt(text, i, inner))
            return i;
    }
    return -1;
}

} // namespace pastrelo::SearchForm
