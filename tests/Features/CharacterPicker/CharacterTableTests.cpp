// The three generated character tables and the pickers' filter over them.
#include "Features/CharacterPicker/CharacterTable.h"
#include "Features/Emoji/EmojiData.h"
#include "Features/Kaomoji/KaomojiData.h"
#include "Features/Symbols/SymbolsData.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace pastrelo;

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The text of a list of code points.
QString fromCodePoints(std::initializer_list<char32_t> codePoints)
{
    QString text;
    for (char32_t c : codePoints)
        text.append(QString::fromUcs4(&c, 1));
    return text;
}

template <typename Category, typename Item>
std::vector<int> rowCounts(const QMap<Category, QList<Item>>& library)
{
    std::vector<int> counts;
    for (Category category : CharacterCategory<Category>::allCases)
        counts.push_back(static_cast<int>(library.value(category).size()));
    return counts;
}

template <typename Category, typename Item>
int keywordCount(const QMap<Category, QList<Item>>& library)
{
    int count = 0;
    for (const QList<Item>& rows : library) {
        for (const Item& row : rows)
            count += static_cast<int>(row.keywords().size());
    }
    return count;
}

template <typename Category>
QStringList titles()
{
    QStringList result;
    for (Category category : CharacterCategory<Category>::allCases)
        result << CharacterCategory<Category>::rawValue(category);
    return result;
}

// Every row: a valid UTF-16 glyph, a name, one to five lower-case keywords; no glyph twice in
// one category; one entry per category.
template <typename Category, typename Item>
void expectWellFormed(const QMap<Category, QList<Item>>& library)
{
    EXPECT_EQ(library.size(), static_cast<qsizetype>(CharacterCategory<Category>::allCases.size()));
    for (Category category : CharacterCategory<Category>::allCases) {
        ASSERT_TRUE(library.contains(category)) << CharacterCategory<Category>::rawValue(category).toStdString();
        QSet<QString> glyphs;
        for (const Item& row : library.value(category)) {
            SCOPED_TRACE(row.name().toStdString());
            EXPECT_FALSE(row.glyph().isEmpty());
            EXPECT_TRUE(row.glyph().isValidUtf16());
            EXPECT_FALSE(row.name().isEmpty());
            EXPECT_GE(row.keywords().size(), 1);
            EXPECT_LE(row.keywords().size(), 5);
            for (const QString& keyword : row.keywords())
                EXPECT_EQ(keyword, keyword.toLower());
            EXPECT_FALSE(glyphs.contains(row.glyph())) << "twice in its category";
            glyphs.insert(row.glyph());
        }
    }
}

template <typename Item>
const Item* rowNamed(const QList<Item>& rows, const QString& name)
{
    for (const Item& row : rows) {
        if (row.name() == name)
            return &row;
    }
    return nullptr;
}

} // namespace

TEST(CharacterTables, CategoriesInOrderWithTheirTitlesIconsAndRowCounts)
{
    EXPECT_EQ(titles<EmojiCategory>(), (QStringList{QStringLiteral("Smileys"), QStringLiteral("Gestures"),
                                                    QStringLiteral("Hearts"), QStringLiteral("Nature"),
                                                    QStringLiteral("Food"), QStringLiteral("Tech & Objects")}));
    EXPECT_EQ(titles<KaomojiCategory>(),
              (QStringList{QStringLiteral("Happy"), QStringLiteral("Shrug"), QStringLiteral("Love"),
                           QStringLiteral("Angry"), QStringLiteral("Shock"), QStringLiteral("Animals"),
                           QStringLiteral("Sad")}));
    EXPECT_EQ(titles<SymbolCategory>(),
              (QStringList{QStringLiteral("Arrows"), QStringLiteral("Math"), QStringLiteral("Currency"),
                           QStringLiteral("Typography"), QStringLiteral("Stars & Badges"), QStringLiteral("Greek")}));

    EXPECT_EQ(rowCounts(EmojiData::library()), (std::vector<int>{62, 31, 29, 30, 25, 17}));
    EXPECT_EQ(rowCounts(KaomojiData::library()), (std::vector<int>{10, 8, 8, 8, 7, 8, 6}));
    EXPECT_EQ(rowCounts(SymbolsData::library()), (std::vector<int>{20, 20, 12, 14, 15, 14}));
    EXPECT_EQ(keywordCount(EmojiData::library()), 477);
    EXPECT_EQ(keywordCount(KaomojiData::library()), 121);
    EXPECT_EQ(keywordCount(SymbolsData::library()), 211);

    EXPECT_EQ(CharacterCategory<EmojiCategory>::icon(EmojiCategory::activities), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(CharacterCategory<KaomojiCategory>::icon(KaomojiCategory::cute), QStringLiteral("pawprint.fill"));
    EXPECT_EQ(CharacterCategory<SymbolCategory>::icon(SymbolCategory::math), QStringLiteral("plus.forwardslash.minus"));
    EXPECT_EQ(CharacterCategory<SymbolCategory>::id(SymbolCategory::stars), QStringLiteral("Stars & Badges"));
}

TEST(CharacterTables, EveryRowIsWellFormed)
{
    expectWellFormed(EmojiData::library());
    expectWellFormed(KaomojiData::library());
    expectWellFormed(SymbolsData::library());
}

TEST(CharacterTables, CategoriesComeOnlyFromTheirExactTitle)
{
    EXPECT_EQ(CharacterCategory<EmojiCategory>::fromRawValue(u"Tech & Objects"), EmojiCategory::activities);
    EXPECT_EQ(CharacterCategory<KaomojiCategory>::fromRawValue(u"Shock"), KaomojiCategory::surprise);
    EXPECT_EQ(CharacterCategory<KaomojiCategory>::fromRawValue(u"Animals"), KaomojiCategory::cute);
    EXPECT_EQ(CharacterCategory<SymbolCategory>::fromRawValue(u"Stars & Badges"), SymbolCategory::stars);
    for (const char16_t* text : {u"activities", u"smileys", u"SMILEYS", u"Smileys ", u""})
        EXPECT_EQ(CharacterCategory<EmojiCategory>::fromRawValue(text), std::nullopt);
    EXPECT_EQ(CharacterCategory<KaomojiCategory>::fromRawValue(u"surprise"), std::nullopt);

    // A category hashes as its title.
    EXPECT_EQ(qHash(EmojiCategory::food, 7), qHash(QStringLiteral("Food"), 7));
}

TEST(CharacterTables, GlyphsKeepEveryCodePoint)
{
    const auto& hearts = EmojiData::library().value(EmojiCategory::hearts);
    // The two joined hearts are one emoji each, joiner included.
    EXPECT_EQ(rowNamed(hearts, QStringLiteral("Heart on Fire"))->character(),
              fromCodePoints({0x2764, 0xFE0F, 0x200D, 0x1F525}));
    EXPECT_EQ(rowNamed(hearts, QStringLiteral("Mending Heart"))->character(),
              fromCodePoints({0x2764, 0xFE0F, 0x200D, 0x1FA79}));
    EXPECT_EQ(rowNamed(hearts, QStringLiteral("Red Heart"))->character(), fromCodePoints({0x2764, 0xFE0F}));
    EXPECT_EQ(rowNamed(hearts, QStringLiteral("Star"))->character(), fromCodePoints({0x2B50, 0xFE0F}));
    EXPECT_TRUE(rowNamed(hearts, QStringLiteral("Sparkles")));

    // The bare heart inside a kaomoji is not the emoji's.
    const auto& love = KaomojiData::library().value(KaomojiCategory::love);
    EXPECT_EQ(rowNamed(love, QStringLiteral("Love Gaze"))->text(), fromCodePoints({'(', 0x2764, 0x03C9, 0x2764, ')'}));
    // Backslashes and combining marks are part of the glyph.
    const auto& shrug = KaomojiData::library().value(KaomojiCategory::shrug);
    EXPECT_EQ(rowNamed(shrug, QStringLiteral("Classic Shrug"))->text(), QStringLiteral("\u00AF\\_(\u30C4)_/\u00AF"));
    EXPECT_EQ(rowNamed(KaomojiData::library().value(KaomojiCategory::angry), QStringLiteral("Put 'Em Up"))->text(),
              fromCodePoints({0x28, 0xE07, 0x27, 0x300, 0x2D, 0x27, 0x301, 0x29, 0xE07}));

    // Capitals in glyphs: seven kaomoji and one symbol; never in a keyword (checked above).
    int kaomojiWithCapitals = 0;
    for (const auto& rows : KaomojiData::library()) {
        for (const KaomojiItem& row : rows)
            kaomojiWithCapitals += row.text() != row.text().toLower() ? 1 : 0;
    }
    EXPECT_EQ(kaomojiWithCapitals, 7);
    EXPECT_TRUE(rowNamed(SymbolsData::library().value(SymbolCategory::stars), QStringLiteral("Black Heart Suit")));
}

TEST(CharacterTables, RowsAreIdentifiedByTheirOwnIds)
{
    // Pi stands in Math and in Greek with its own keywords; the two rows are not equal.
    const SymbolItem* mathPi = rowNamed(SymbolsData::library().value(SymbolCategory::math), QStringLiteral("Pi"));
    const SymbolItem* greekPi = rowNamed(SymbolsData::library().value(SymbolCategory::greek), QStringLiteral("Pi"));
    ASSERT_TRUE(mathPi && greekPi);
    EXPECT_EQ(mathPi->character(), QStringLiteral("\u03C0"));
    EXPECT_EQ(greekPi->character(), mathPi->character());
    EXPECT_EQ(mathPi->keywords(), (QStringList{QStringLiteral("3.14"), QStringLiteral("circle")}));
    EXPECT_EQ(greekPi->keywords(), (QStringList{QStringLiteral("pi"), QStringLiteral("greek")}));
    EXPECT_NE(mathPi->id(), greekPi->id());
    EXPECT_FALSE(*mathPi == *greekPi);

    // "Thumbs Up" names an emoji and a kaomoji.
    EXPECT_EQ(rowNamed(EmojiData::library().value(EmojiCategory::gestures), QStringLiteral("Thumbs Up"))->character(),
              QStringLiteral("\U0001F44D"));
    EXPECT_EQ(rowNamed(KaomojiData::library().value(KaomojiCategory::happy), QStringLiteral("Thumbs Up"))->text(),
              QStringLiteral("( \u00B4 \u25BD ` )b"));

    // Built once: the same rows, ids and all, at every read. A row made anew gets a new id.
    const QList<EmojiItem> smileys = EmojiData::library().value(EmojiCategory::smileys);
    const EmojiItem& first = smileys.first();
    EXPECT_EQ(first.id(), EmojiData::library().value(EmojiCategory::smileys).first().id());
    const EmojiItem again(first.character(), first.name(), first.keywords());
    EXPECT_NE(again.id(), first.id());
    EXPECT_FALSE(again == first);
    EXPECT_TRUE(first == EmojiData::library().value(EmojiCategory::smileys).first());
    EXPECT_EQ(qHash(first, 3), qHash(EmojiData::library().value(EmojiCategory::smileys).first(), 3));
}

namespace {

struct FilterCase {
    const char* table;
    QString query;
    int categoryIndex;
    int count;
    QStringList firstGlyphs; // the result starts with these
};

const CharacterTable& tableNamed(const std::string& name)
{
    return name == "emoji" ? CharacterTable::emoji() : name == "kaomoji" ? CharacterTable::kaomoji()
                                                                         : CharacterTable::symbols();
}

} // namespace

TEST(CharacterTables, FilterKeepsTheRowsTheQueryFinds)
{
    const QString omega = QStringLiteral("\u03C9");
    const std::vector<FilterCase> cases{
        // An empty query lists the selected category in table order.
        {"emoji", {}, 0, 62, {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F603")}},
        {"emoji", {}, 5, 17, {QStringLiteral("\U0001F4BB")}},
        {"kaomoji", {}, 0, 10, {QStringLiteral("(\u273F\u25E0\u203F\u25E0)")}},
        {"symbols", {}, 0, 20, {QStringLiteral("\u2192"), QStringLiteral("\u2190")}},
        {"symbols", {}, 6, 0, {}},
        {"emoji", {}, -1, 0, {}},
        // Names and keywords by containment, across every category.
        {"emoji", QStringLiteral("heart"), 0, 24, {QStringLiteral("\U0001F60D"), QStringLiteral("\U0001F970")}},
        {"kaomoji", QStringLiteral("heart"), 0, 2, {QStringLiteral("(\u2665\u03C9\u2665*)")}},
        {"symbols", QStringLiteral("heart"), 0, 1, {QStringLiteral("\u2665")}},
        {"emoji", QStringLiteral("flip"), 0, 0, {}},
        {"kaomoji", QStringLiteral("flip"), 0, 3,
         {QStringLiteral("(\u256F\u00B0\u25A1\u00B0)\u256F\uFE35 \u253B\u2501\u253B")}},
        {"symbols", QStringLiteral("flip"), 0, 0, {}},
        // The query is lower-cased.
        {"emoji", QStringLiteral("HeArT"), 3, 24, {QStringLiteral("\U0001F60D")}},
        // Inside words too: "vacation" and "notification".
        {"emoji", QStringLiteral("cat"), 0, 3,
         {QStringLiteral("\U0001F431"), QStringLiteral("\u2708\uFE0F"), QStringLiteral("\U0001F514")}},
        // A space is a query, not trimmed away.
        {"emoji", QStringLiteral(" "), 0, 146, {}},
        {"kaomoji", QStringLiteral(" "), 0, 44, {}},
        {"symbols", QStringLiteral(" "), 0, 71, {}},
        // Emoji glyphs by equality: one emoji finds itself, two find nothing.
        {"emoji", QStringLiteral("\U0001F600"), 0, 1, {QStringLiteral("\U0001F600")}},
        {"emoji", QStringLiteral("\U0001F600\U0001F600"), 0, 0, {}},
        {"emoji", QStringLiteral("\u2764"), 0, 0, {}},
        // Kaomoji and symbols by containment: every kaomoji with the heart in it.
        {"kaomoji", QStringLiteral("\u2661"), 0, 5, {QStringLiteral("(\u2661\u02D9\uFE36\u02D9\u2661)")}},
        // Only the query is lower-cased: capitals in a glyph never match.
        {"kaomoji", QStringLiteral("(T_T)"), 0, 0, {}},
        {"symbols", QStringLiteral("\u03A9"), 0, 1, {omega}},
        {"kaomoji", QStringLiteral("\u03A9"), 0, 5, {QStringLiteral("(*^\u03C9^*)")}},
        // A glyph in two categories is listed twice.
        {"symbols", QStringLiteral("\u03C0"), 0, 2, {QStringLiteral("\u03C0"), QStringLiteral("\u03C0")}},
        {"symbols", QStringLiteral("arrow"), 0, 20, {QStringLiteral("\u2192")}},
        // Canonically equivalent texts are equal: decomposed queries find the composed glyphs.
        {"symbols", QStringLiteral("=\u0338"), 0, 1, {QStringLiteral("\u2260")}},
        {"kaomoji", QStringLiteral("\u3064\u3099"), 0, 1, {QStringLiteral("(\u3065\uFFE3 \u00B3\uFFE3)\u3065")}},
        {"symbols", QStringLiteral("zzzz"), 0, 0, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " \"" + c.query.toStdString() + "\" in category "
                     + std::to_string(c.categoryIndex));
        const QList<const CharacterTable::Row*> rows = tableNamed(c.table).filter(c.query, c.categoryIndex);
        EXPECT_EQ(rows.size(), c.count);
        for (int i = 0; i < c.firstGlyphs.size() && i < rows.size(); ++i)
            EXPECT_EQ(rows.at(i)->glyph, c.firstGlyphs.at(i));
    }
}

TEST(CharacterTables, DisplayFormDropsOnlyTheSelectorBeforeAJoiner)
{
    EXPECT_EQ(CharacterTable::displayForm(fromCodePoints({0x2764, 0xFE0F, 0x200D, 0x1F525})),
              fromCodePoints({0x2764, 0x200D, 0x1F525}));
    EXPECT_EQ(CharacterTable::displayForm(fromCodePoints({0x2764, 0xFE0F})), fromCodePoints({0x2764, 0xFE0F}));
    EXPECT_EQ(CharacterTable::displayForm(QStringLiteral("(\u2665\u03C9\u2665*)")), QStringLiteral("(\u2665\u03C9\u2665*)"));
    // What is copied stays the table's glyph.
    const CharacterTable::Row& onFire = CharacterTable::emoji().categories().at(2).rows.at(10);
    EXPECT_EQ(onFire.name, QStringLiteral("Heart on Fire"));
    EXPECT_EQ(onFire.glyph, fromCodePoints({0x2764, 0xFE0F, 0x200D, 0x1F525}));
    EXPECT_EQ(onFire.displayGlyph, fromCodePoints({0x2764, 0x200D, 0x1F525}));
}
