#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pastrelo {

// One picker's table as its picker reads it: the categories in the order of their pills, each
// with its rows in table order, and every search key worked out once. The three tables are
// made on first use from the generated libraries and live until the process ends.
class CharacterTable {
public:
    // How a query is tested against a row's glyph: emoji by the whole glyph, text characters by
    // any part of it.
    enum class GlyphTest { equals, contains };

    struct Row {
        QString glyph;        // what is copied and pasted
        QString displayGlyph; // what is drawn (see displayForm)
        QString name;
        QStringList keywords;
        // Search keys in composed form (NFC); the name also lower-cased.
        QString glyphKey;
        QString nameKey;
        QStringList keywordKeys;
    };

    struct Category {
        QString title; // the pill's text and the category's identity
        QString icon;  // symbol name of the pill's icon
        QList<Row> rows;
    };

    static const CharacterTable& emoji();
    static const CharacterTable& kaomoji();
    static const CharacterTable& symbols();

    CharacterTable(QList<Category> categories, GlyphTest glyphTest);

    const QList<Category>& categories() const { return m_categories; }
    GlyphTest glyphTest() const { return m_glyphTest; }

    // The rows the grid shows. An empty query (not trimmed: a space is a query) gives the rows
    // of the category at that index, none for an index out of range. Any other query gives every
    // row of every category, categories in pill order and rows in table order, whose lower-cased
    // name contains the lower-cased query, or one of whose keywords contains it, or whose glyph
    // passes the glyph test; canonically equivalent texts count as equal.
    QList<const Row*> filter(const QString& query, int categoryIndex) const;

    // A text as searched: lower-cased, in composed form.
    static QString searchKey(const QString& text);
    // The glyph as drawn: Qt 6.4 splits a joined emoji in two pictures when a variation
    // selector stands before the joiner (U+FE0F U+200D), and joins it without that selector.
    static QString displayForm(const QString& glyph);

private:
    QList<Category> m_categories;
    GlyphTest m_glyphTest;
};

} // namespace pastrelo
