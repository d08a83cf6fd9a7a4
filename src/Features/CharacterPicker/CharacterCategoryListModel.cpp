#include "CharacterCategoryListModel.h"

namespace pastrelo {

CharacterCategoryListModel::CharacterCategoryListModel(const CharacterTable& table, QString noun, QObject* parent)
    : QAbstractListModel(parent)
    , m_table(table)
    , m_noun(std::move(noun))
{
}

int CharacterCategoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.categories().size());
}

QVariant CharacterCategoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CharacterTable::Category& category = m_table.categories().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return category.title;
    case IconRole:
        return category.icon;
    case AccessibilityLabelRole:
        return category.title + QLatin1Char(' ') + m_noun + QStringLiteral(" category");
    case IsSelectedRole:
        return index.row() == m_selectedIndex;
    default:
        return {};
    }
}

QHash<int, QByteArray> CharacterCategoryListModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {IconRole, "icon"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {IsSelectedRole, "isSelected"},
    };
}

void CharacterCategoryListModel::setSelectedIndex(int selected)
{
    if (selected == m_selectedIndex || selected < 0 || selected >= rowCount())
        return;
    const int previous = std::exchange(m_selectedIndex, selected);
    Q_EMIT dataChanged(index(previous), index(previous), {IsSelectedRole});
    Q_EMIT dataChanged(index(selected), index(selected), {IsSelectedRole});
}

} // namespace pastrelo
