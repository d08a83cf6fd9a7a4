#pragma once

#include "CharacterTable.h"

#include <QAbstractListModel>

namespace pastrelo {

// The glyph cells a picker's grid shows. Its rows change only when the picker's category or
// query changes the result; hover changes only the hover role of the cells it concerns.
class CharacterCellListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        GlyphRole = Qt::UserRole + 1, // copied and pasted
        DisplayGlyphRole,             // drawn
        NameRole,
        ToolTipRole,                  // empty when the picker's cells have none
        AccessibilityLabelRole,
        IsHoveredRole,
    };
    Q_ENUM(Role)

    // `noun` names a glyph in the accessibility label ("emoji", "kaomoji", "symbol").
    CharacterCellListModel(QString noun, bool showsToolTip, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows these rows; signals nothing when they are the rows already shown.
    void setRows(QList<const CharacterTable::Row*> rows);
    const QList<const CharacterTable::Row*>& rows() const { return m_rows; }

    // Every cell whose glyph equals the hovered glyph looks hovered; empty means none.
    void setHoveredGlyph(const QString& glyph);

private:
    void signalHoverChange(const QString& glyph);

    QString m_noun;
    bool m_showsToolTip;
    QList<const CharacterTable::Row*> m_rows;
    QString m_hoveredGlyph;
};

} // namespace pastrelo
