#include "CharacterCellListModel.h"

#include <algorithm>

namespace pastrelo {

CharacterCellListModel::CharacterCellListModel(QString noun, bool showsToolTip, QObject* parent)
    : QAbstractListModel(parent)
    , m_noun(std::move(noun))
    , m_showsToolTip(showsToolTip)
{
}

int CharacterCellListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CharacterCellListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CharacterTable::Row& row = *m_rows.at(index.row());
    switch (role) {
    case GlyphRole:
        return row.glyph;
    case Qt::DisplayRole:
    case DisplayGlyphRole:
        return row.displayGlyph;
    case NameRole:
        return row.name;
    case ToolTipRole:
        return m_showsToolTip ? row.name : QString();
    case AccessibilityLabelRole:
        return row.name + QLatin1Char(' ') + m_noun + QStringLiteral(", ") + row.glyph;
    case IsHoveredRole:
        return !m_hoveredGlyph.isEmpty() && row.glyph == m_hoveredGlyph;
    default:
        return {};
    }
}

QHash<int, QByteArray> CharacterCellListModel::roleNames() const
{
    return {
        {GlyphRole, "glyph"},
        {DisplayGlyphRole, "displayGlyph"},
        {NameRole, "name"},
        {ToolTipRole, "toolTip"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {IsHoveredRole, "isHovered"},
    };
}

void CharacterCellListModel::setRows(QList<const CharacterTable::Row*> rows)
{
    // Not QList's ==, which hands memcmp a null pointer for an empty list.
    if (std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend()))
        return;
    // Cells keep their places and take the new rows' contents, so the grid keeps the delegates
    // it has made instead of making them all again; only the count's difference comes and goes.
    const int count = int(rows.size());
    const int previous = int(m_rows.size());
    if (count < previous) {
        beginRemoveRows({}, count, previous - 1);
        m_rows.resize(count);
        endRemoveRows();
    }
    const int kept = std::min(count, previous);
    for (int i = 0; i < kept; ++i)
        m_rows[i] = rows.at(i);
    if (kept > 0)
        Q_EMIT dataChanged(index(0), index(kept - 1));
    if (count > previous) {
        beginInsertRows({}, previous, count - 1);
        m_rows.append(rows.mid(previous));
        endInsertRows();
    }
}

void CharacterCellListModel::setHoveredGlyph(const QString& glyph)
{
    if (glyph == m_hoveredGlyph)
        return;
    const QString previous = std::exchange(m_hoveredGlyph, glyph);
    signalHoverChange(previous);
    signalHoverChange(m_hoveredGlyph);
}

void CharacterCellListModel::signalHoverChange(const QString& glyph)
{
    if (glyph.isEmpty())
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->glyph == glyph) {
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed, {IsHoveredRole});
        }
    }
}

} // namespace pastrelo
