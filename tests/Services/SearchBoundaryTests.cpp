// Character boundaries and canonical equivalence of the search, against a reference written
// straight from the rule: ICU's extended grapheme clusters of the normalised text, and a match
// wherever a run of whole clusters is canonically equivalent to the normalised query.
#include "Core/Clipboard/ClipboardNormalizer.h"
#include "Services/SearchForm.h"
#include "Services/SearchService.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace pastrelo;

namespace {

// ICU copies the UTF-16 units, so the result doesn't depend on the QString's lifetime. Passing the
// length explicitly keeps a U+0000 inside the text from ending it early.
icu::UnicodeString unicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Answers by brute force: it normalises every run between two cluster boundaries and compares it
// with the query. The cost grows at least with the square of the cluster count, which suits only
// short test texts.
bool reference(const QString& text, const QString& query)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString wanted = nfc->normalize(unicode(ClipboardNormalizer::normalize(query)), status);
    // A query that normalises to nothing matches any text, even an empty one; the loops below
    // would find no run for it.
    if (wanted.isEmpty())
        return true;
    const icu::UnicodeString field = unicode(ClipboardNormalizer::normalize(text));
    // The root locale keeps the boundaries independent of the machine's language settings. The
    // caller owns the iterator that ICU returns.
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The iterator reads field in place, so field must stay alive and unchanged while boundaries
    // are collected.
    clusters->setText(field);
    // Holds UTF-16 offsets, both ends of the text included. Two flags of four units each give 0,
    // 4, 8; a query of the middle two indicators covers 2 to 6 and so equals no run. An empty text
    // gives only 0, hence no pair and no match.
    std::vector<int32_t> boundaries;
    for (int32_t b = clusters->first(); b != icu::BreakIterator::DONE; b = clusters->next())
        boundaries.push_back(b);
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        for (std::size_t j = i + 1; j < boundaries.size(); ++j) {
            const icu::UnicodeString piece = field.tempSubStringBetween(boundaries[i], boundaries[j]);
            // Two strings are canonically equivalent exactly when their NFC forms are equal: e
            // with U+0301 then U+0323, in either order, becomes U+1EB9 U+0301.
            if (nfc->normalize(piece, status) == wanted)
                return true;
        }
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return false;
}

// Leaves the other searchable fields empty, so a match can come only from the text.
ClipboardItem textItem(const QString& text)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, false, false, false, std::nullopt);
}

// Reads up to the terminating zero, so no table text may contain U+0000.
QString u16(const char16_t* text) { return QString::fromUtf16(text); }

} // namespace

TEST(SearchBoundaries, CasesWhereAHandWrittenRuleDiffersFromIcu)
{
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* query;
        bool found;
    };
    // Rows with U+0301 depend on what precedes it: after a letter it joins that cluster, while
    // after a control such as U+0007 it starts its own and can open a match.
    const Case cases[] = {
        {"a flag pair straddling two flags", u"🇺🇸🇬🇧", u"🇸🇬", false},
        {"a flag of its own", u"🇺🇸🇬🇧", u"🇬🇧", true},
        {"the black flag without its tag characters", u"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
         u"🏴", false},
        {"Thai vowel sign am joins the cluster", u"น้ำ", u"น้", false},
        {"Thai whole cluster", u"น้ำตก", u"น้ำ", true},
        {"Persian before a non-joiner", u"می\u200Cخواهم", u"می", false},
        {"Persian after a non-joiner", u"می\u200Cخواهم", u"خواهم", true},
        {"after a zero-width joiner between letters", u"a\u200Db", u"b", true},
        {"an emoji after a joiner", u"👨\u200D👩", u"👩", false},
        {"Burmese aa is no combining mark", u"\u1000\u102C", u"\u1000", true},
        {"a mark after a control", u"x\u0007\u0301y", u"\u0301y", true},
        {"a mark after a zero-width space", u"a\u200B\u0301b", u"\u0301b", true},
        {"a mark after a soft hyphen", u"co\u00AD\u0301op", u"\u0301op", true},
        {"a mark after a letter", u"q\u0301x", u"\u0301x", false},
        {"a skin tone is part of the emoji", u"👍🏽 ok", u"👍", false},
        {"Devanagari virama ends no cluster", u"क्षमा", u"क", false},
        {"Hangul syllable from its jamo", u"한국어", u"\u1112\u1161\u11AB", true},
        {"Hangul part of a syllable", u"한국어", u"\u1112\u1161", false},
        {"marks in another canonical order", u"e\u0323\u0301", u"e\u0301\u0323", true},
        {"composed query, decomposed Cyrillic", u"и\u0306од", u"ЙОД", true},
        {"Arabic word", u"مرحبا بالعالم", u"بالعالم", true},
        {"CJK inside a sentence", u"東京タワーへ行く", u"タワー", true},
        {"curly quotes and a dash", u"“Quoted” — text", u"” — t", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = u16(c.text);
        const QString query = u16(c.query);
        // Checks the expectation itself against ICU first, so a wrong row can be told from a wrong
        // search.
        EXPECT_EQ(reference(text, query), c.found) << "the table disagrees with ICU";
        EXPECT_EQ(SearchService::matches(textItem(text), query), c.found);
        EXPECT_EQ(SearchService::search(QList<ClipboardItem>{textItem(text)}, query).size(), c.found ? 1 : 0);
    }
}

// Random texts of characters that join, compose or break in every way, and queries cut from
// them at any code point: the search agrees with the reference on each.
TEST(SearchBoundaries, RandomTextsAgreeWithIcu)
{
    // Several pieces are bare marks, joiners or single jamo, so clusters also form across the
    // seams between pieces.
    const std::vector<std::u16string> pieces{
        u"a", u"E", u"\u00E9", u"e\u0301", u"\u0301", u"\u0323", u"\u200D", u"\u200C", u"\u200B", u"\u00AD",
        u"\u0007", u" ", u"\n", u"🇺", u"🇸", u"🇬", u"👍", u"🏽", u"👨", u"\U000E0067", u"🏴", u"น", u"\u0E49",
        u"\u0E33", u"\u1000", u"\u102C", u"\u1031", u"क", u"\u094D", u"ष", u"\u1112", u"\u1161", u"\u11AB",
        u"한", u"Й", u"и", u"\u0306", u"م", u"ي", u"東", u"“", u"—", u"\u0600", u"\u0E40", u"\u1F00"};
    // A fixed seed and a plain remainder give the same texts with every standard library, which a
    // distribution would not guarantee. pick needs n above zero.
    std::mt19937 random(37);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int checks = 0;
    for (int round = 0; round < 1500; ++round) {
        std::u16string text;
        for (std::size_t n = pick(10) + 1; n > 0; --n)
            text += pieces[pick(pieces.size())];
        const QString field = QString::fromStdU16String(text);
        for (int q = 0; q < 6; ++q) {
            QString query;
            // Even rounds cut the query from the text; odd ones build it from one to three pieces
            // that may not occur there.
            if (q % 2 == 0) {
                // A piece of the text, cut at code points.
                const QList<uint> codes = field.toUcs4();
                // Working in code points keeps a cut from splitting a surrogate pair, though it
                // may split a cluster. With 5 codes and from at 3, length is 1 or 2, so the slice
                // is never empty or too long.
                const qsizetype from = static_cast<qsizetype>(pick(static_cast<std::size_t>(codes.size())));
                const qsizetype length = static_cast<qsizetype>(pick(static_cast<std::size_t>(codes.size() - from)) + 1);
                const QList<uint> part = codes.mid(from, length);
                query = QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
            } else {
                for (std::size_t n = pick(3) + 1; n > 0; --n)
                    query += QString::fromStdU16String(pieces[pick(pieces.size())]);
            }
            ASSERT_EQ(SearchService::matches(textItem(field), query), reference(field, query))
                << "text " << field.toStdString() << " query " << query.toStdString();
            ++checks;
        }
    }
    // 1500 texts with 6 queries each; a lower count means the loops ended early.
    EXPECT_EQ(checks, 9000);
}

// The form lists as inner positions exactly the code-point starts that ICU puts inside a cluster.
TEST(SearchBoundaries, FormsKnowWhereClustersBegin)
{
    const SearchForm::Form plain = SearchForm::make(u16(u"Привет, мир — “hello” 東京"));
    EXPECT_TRUE(plain.inner.empty());
    const SearchForm::Form flags = SearchForm::make(u16(u"🇺🇸🇬🇧"));
    // Positions are UTF-8 byte offsets. The four indicators take 4 bytes each and start at 0, 4, 8
    // and 12; clusters begin at 0 and 8, which leaves 4 and 12.
    EXPECT_EQ(flags.inner, (std::vector<std::uint32_t>{4, 12})); // each second regional indicator
    const SearchForm::Form thai = SearchForm::make(u16(u"น้ำ"));
    // Three code points of 3 bytes each form one cluster, so the starts after the first are both
    // inner.
    EXPECT_EQ(thai.inner, (std::vector<std::uint32_t>{3, 6}));
    // The form is lower-cased and composed: E with U+0301 ends up as the two bytes of é.
    EXPECT_EQ(SearchForm::make(u16(u"CAFE\u0301")).bytes, QByteArray("caf\xC3\xA9"));
}
