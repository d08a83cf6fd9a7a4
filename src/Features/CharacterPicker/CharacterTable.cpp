#include "CharacterTable.h"

#include "Features/Emoji/EmojiData.h"
#include "Features/Kaomoji/KaomojiData.h"
#include "Features/Symbols/SymbolsData.h"

#include <algorithm>

namespace pastrelo {
namespace {

QString composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

template <typename Category, typename Item>
CharacterTable makeTable(const QMap<Category, QList<Item>>& library, CharacterTable::GlyphTest glyphTest)
{
    QList<CharacterTable::Category> categories;
    for (Category category : CharacterCategory<Category>::allCases) {
        CharacterTable::Category entry{CharacterCategory<Category>::rawValue(category),
                                       CharacterCategory<Category>::icon(category),
                                       {}};
        for (const Item& item : library.value(category)) {
            CharacterTable::Row row{item.glyph(), CharacterTable::displayForm(item.glyph()), item.name(),
                                    item.keywords(), composed(item.glyph()), CharacterTable::searchKey(item.name()),
                                    {}};
            for (const QString& keyword : item.keywords())
                row.keywordKeys.append(composed(keyword));
            entry.rows.append(std::move(row));
        }
        categories.append(std::move(entry));
    }
    return CharacterTable(std::move(categories), glyphTest);
}

} // namespace

const CharacterTable& CharacterTable::emoji()
{
    static const CharacterTable table = makeTable(EmojiData::library(), GlyphTest::equals);
    return table;
}

const CharacterTable& CharacterTable::kaomoji()
{
    static const CharacterTable table = makeTable(KaomojiData::library(), GlyphTest::contains);
    return table;
}

const CharacterTable& CharacterTable::symbols()
{
    static const CharacterTable table = makeTable(SymbolsData::library(), GlyphTest::contains);
    return table;
}

CharacterTable::CharacterTable(QList<Category> categories, GlyphTest glyphTest)
    : m_categories(std::move(categories))
    , m_glyphTest(glyphTest)
{
}

QString CharacterTable::searchKey(const QString& text)
{
    return composed(text.toLower());
}

QString CharacterTable::displayForm(const QString& glyph)
{
    static const QString selectorBeforeJoiner = QStringLiteral("\uFE0F\u200D");
    if (!glyph.contains(selectorBeforeJoiner))
        return glyph;
    QString drawn = glyph;
    return drawn.replace(selectorBeforeJoiner, QStringLiteral("\u200D"));
}

QList<const CharacterTable::Row*> CharacterTable::filter(const QString& query, int categoryIndex) const
{
    QList<const Row*> rows;
    if (query.isEmpty()) {
        if (categoryIndex < 0 || categoryIndex >= m_categories.size())
            return rows;
        for (const Row& row : m_categories.at(categoryIndex).rows)
            rows.append(&row);
        return rows;
    }

    const QString q = searchKey(query);
    const auto matches = [&](const Row& row) {
        const bool glyphMatches = m_glyphTest == GlyphTest::equals ? row.glyphKey == q : row.glyphKey.contains(q);
        return glyphMatches || row.nameKey.contains(q)
            || std::any_of(row.keywordKeys.cbegin(), row.keywordKeys.cend(),
                           [&](const QString& keyword) { return keyword.contains(q); });
    };
    for (const Category& category : m_categories) {
        for (const Row& row : category.rows) {
            if (matches(row))
                rows.append(&row);
        }
    }
    return rows;
}

} // namespace pastrelo
