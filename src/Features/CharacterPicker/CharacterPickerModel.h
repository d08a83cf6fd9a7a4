#pragma once

#include "AdaptiveGridColumns.h"
#include "CharacterCategoryListModel.h"
#include "CharacterCellListModel.h"
#include "CharacterTable.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace pastrelo {

class Pasteboard;
class PasteService;
class Scheduler;

// Where a picked glyph goes. Left empty, each is the program's own: the system clipboard,
// PasteService::shared() and the system clock.
struct CharacterPickerServices {
    Pasteboard* pasteboard = nullptr;
    PasteService* pasteService = nullptr;
    Scheduler* scheduler = nullptr;
};

// The state and rules of one character picker tab (emoji, kaomoji or symbols; the three are
// one design): the search text and its filter, the category pills, the cells of the grid, the
// hovered glyph and the copy badge, and the copy that hands a glyph to the paste service.
// The views draw it; EmojiPickerModel, KaomojiPickerModel and SymbolsPickerModel make it.
// Main thread only.
class CharacterPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made as EmojiPickerModel, KaomojiPickerModel or SymbolsPickerModel")

    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString searchAccessibilityLabel READ searchAccessibilityLabel CONSTANT)
    Q_PROPERTY(QString cellAccessibilityHint READ cellAccessibilityHint CONSTANT)
    Q_PROPERTY(QString noResultsSymbol READ noResultsSymbol CONSTANT)
    Q_PROPERTY(QString noResultsText READ noResultsText CONSTANT)
    Q_PROPERTY(qreal columnMinimum READ columnMinimum CONSTANT)
    Q_PROPERTY(qreal columnMaximum READ columnMaximum CONSTANT)
    Q_PROPERTY(qreal columnSpacing READ columnSpacing CONSTANT)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing CONSTANT)

    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    // While searching the category bar is hidden and the clear button shown.
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY searchQueryChanged)
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex WRITE selectCategory NOTIFY
                   selectedCategoryIndexChanged)
    Q_PROPERTY(QAbstractListModel* categories READ categories CONSTANT)
    Q_PROPERTY(QAbstractListModel* cells READ cells CONSTANT)
    // False shows the no-results view in place of the grid.
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY hasResultsChanged)
    Q_PROPERTY(QString hoveredGlyph READ hoveredGlyph NOTIFY hoveredGlyphChanged)
    Q_PROPERTY(QString copiedGlyph READ copiedGlyph NOTIFY copiedGlyphChanged)
    Q_PROPERTY(bool isBadgeShown READ isBadgeShown NOTIFY copiedGlyphChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY copiedGlyphChanged)

public:
    enum class Kind { Emoji, Kaomoji, Symbols };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds badgeDuration{1500};

    CharacterPickerModel(Kind kind, CharacterPickerServices services, QObject* parent = nullptr);
    ~CharacterPickerModel() override;

    Kind kind() const { return m_kind; }
    QString title() const;
    QString searchPlaceholder() const;
    QString searchAccessibilityLabel() const;
    QString cellAccessibilityHint() const;
    QString noResultsSymbol() const;
    QString noResultsText() const;
    const AdaptiveGridColumns& gridColumns() const;
    qreal columnMinimum() const { return gridColumns().minimum; }
    qreal columnMaximum() const { return gridColumns().maximum; }
    qreal columnSpacing() const { return gridColumns().spacing; }
    qreal rowSpacing() const;
    // Columns of the grid, and each one's width, in an available width.
    Q_INVOKABLE int columnCount(qreal width) const { return gridColumns().count(width); }
    Q_INVOKABLE qreal columnWidth(qreal width) const { return gridColumns().columnWidth(width); }
    // The font a cell draws its glyph in: emoji in colour; kaomoji and symbols in one colour,
    // even those of their characters that the emoji font also has.
    Q_INVOKABLE QFont glyphFont(int pixelSize, int weight = QFont::Normal) const;

    const QString& searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool isSearching() const { return !m_searchQuery.isEmpty(); }
    // The clear button: empties the search field.
    Q_INVOKABLE void clearSearch() { setSearchQuery({}); }

    int selectedCategoryIndex() const { return m_categories.selectedIndex(); }
    // A pill's click; an index outside the pills changes nothing.
    Q_INVOKABLE void selectCategory(int index);

    CharacterCategoryListModel* categories() { return &m_categories; }
    CharacterCellListModel* cells() { return &m_cells; }
    bool hasResults() const { return !m_cells.rows().isEmpty(); }

    // Empty means none.
    const QString& hoveredGlyph() const { return m_hoveredGlyph; }
    // The pointer entered a cell showing this glyph.
    Q_INVOKABLE void hoverEntered(const QString& glyph);
    // The pointer left a cell: no cell is hovered any more, whichever it was.
    Q_INVOKABLE void hoverExited();

    // The glyph of the last copy while its badge shows; empty means none.
    const QString& copiedGlyph() const { return m_copiedGlyph; }
    bool isBadgeShown() const { return !m_copiedGlyph.isEmpty(); }
    QString badgeText() const;

    // A cell's click: puts the glyph on the clipboard, shows the badge and hands the glyph to
    // the paste service as a text item that the history never sees; the badge goes 1.5 s later
    // unless another copy replaced it. Whatever the paste service does, the glyph is left on
    // the clipboard and the badge shows.
    Q_INVOKABLE void copy(const QString& glyph);

Q_SIGNALS:
    void searchQueryChanged();
    void selectedCategoryIndexChanged();
    void hasResultsChanged();
    void hoveredGlyphChanged();
    void copiedGlyphChanged();

private:
    void updateCells();
    void setCopiedGlyph(const QString& glyph);
    Pasteboard& pasteboard() const;
    PasteService& pasteService() const;
    Scheduler& scheduler() const;

    Kind m_kind;
    const CharacterTable& m_table;
    CharacterPickerServices m_services;
    CharacterCategoryListModel m_categories;
    CharacterCellListModel m_cells;
    QString m_searchQuery;
    QString m_hoveredGlyph;
    QString m_copiedGlyph;
};

} // namespace pastrelo
