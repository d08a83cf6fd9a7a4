#include "PanelTabBarModel.h"

namespace pastrelo {

PanelTabBarModel::PanelTabBarModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int PanelTabBarModel::rowOf(PanelTab tab)
{
    return static_cast<int>(tab);
}

std::optional<PanelTab> PanelTabBarModel::tabAt(int row)
{
    if (row < 0 || row >= int(allPanelTabs.size()))
        return std::nullopt;
    return allPanelTabs[static_cast<std::size_t>(row)];
}

int PanelTabBarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(allPanelTabs.size());
}

QVariant PanelTabBarModel::data(const QModelIndex& index, int role) const
{
    const std::optional<PanelTab> tab = index.isValid() ? tabAt(index.row()) : std::nullopt;
    if (!tab)
        return {};
    const bool selected = *tab == m_selectedTab;
    switch (role) {
    case TabRole: return index.row();
    case KeyRole: return key(*tab);
    case Qt::DisplayRole:
    case LabelRole:
    case ToolTipRole: return label(*tab);
    case IconRole: return icon(*tab);
    case AccessibleNameRole: return accessibilityLabel(*tab);
    case AccessibleDescriptionRole: return accessibilityHint(*tab, selected);
    case IsSelectedRole: return selected;
    case IsHoveredRole: return m_hoveredTab == tab;
    default: return {};
    }
}

QHash<int, QByteArray> PanelTabBarModel::roleNames() const
{
    return {
        {TabRole, "tab"},
        {KeyRole, "key"},
        {LabelRole, "label"},
        {IconRole, "symbolName"},
        {ToolTipRole, "toolTip"},
        {AccessibleNameRole, "accessibleName"},
        {AccessibleDescriptionRole, "accessibleDescription"},
        {IsSelectedRole, "isSelected"},
        {IsHoveredRole, "isHovered"},
    };
}

void PanelTabBarModel::setSelectedTab(PanelTab tab)
{
    if (tab == m_selectedTab)
        return;
    const PanelTab previous = m_selectedTab;
    m_selectedTab = tab;
    rowsChanged(previous, tab, {IsSelectedRole, AccessibleDescriptionRole});
    Q_EMIT selectedTabChanged();
}

void PanelTabBarModel::setSelectedRow(int row)
{
    if (const std::optional<PanelTab> tab = tabAt(row))
        setSelectedTab(*tab);
}

void PanelTabBarModel::select(int row)
{
    setSelectedRow(row);
}

void PanelTabBarModel::hoverChanged(int row, bool hovering)
{
    const std::optional<PanelTab> tab = tabAt(row);
    if (!tab)
        return;
    if (hovering)
        setHoveredTab(tab);
    else if (m_hoveredTab == tab)
        setHoveredTab(std::nullopt);
}

void PanelTabBarModel::setHoveredTab(std::optional<PanelTab> tab)
{
    if (tab == m_hoveredTab)
        return;
    const std::optional<PanelTab> previous = m_hoveredTab;
    m_hoveredTab = tab;
    rowsChanged(previous, tab, {IsHoveredRole});
    Q_EMIT hoveredTabChanged();
}

void PanelTabBarModel::rowsChanged(std::optional<PanelTab> a, std::optional<PanelTab> b, const QList<int>& roles)
{
    for (const std::optional<PanelTab>& tab : {a, b}) {
        if (!tab)
            continue;
        const QModelIndex changed = index(rowOf(*tab));
        Q_EMIT dataChanged(changed, changed, roles);
    }
}

} // namespace pastrelo
