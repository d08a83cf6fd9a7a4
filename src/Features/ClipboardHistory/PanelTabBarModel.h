#pragma once

#include "PanelTab.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pastrelo {

// The tab strip's state and rules: one row per tab in strip order, which one is selected (owned
// by the panel's root, which keeps this model for the whole run) and which one the pointer is
// over. Tabs are passed to and from QML by their row (0 = favorites ... 6 = clipboard).
class PanelTabBarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedRow WRITE setSelectedRow NOTIFY selectedTabChanged)
    Q_PROPERTY(int hoveredTab READ hoveredRow NOTIFY hoveredTabChanged) // -1: none
public:
    enum Role {
        TabRole = Qt::UserRole + 1,
        KeyRole,
        LabelRole,
        IconRole,
        ToolTipRole,
        AccessibleNameRole,
        AccessibleDescriptionRole,
        IsSelectedRole,
        IsHoveredRole,
    };
    Q_ENUM(Role)

    explicit PanelTabBarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PanelTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(PanelTab tab);
    std::optional<PanelTab> hoveredTab() const { return m_hoveredTab; }

    int selectedRow() const { return rowOf(m_selectedTab); }
    void setSelectedRow(int row);
    int hoveredRow() const { return m_hoveredTab ? rowOf(*m_hoveredTab) : -1; }

    // A click on a tab's button; clicking the selected one changes nothing.
    Q_INVOKABLE void select(int row);
    // One hover report of a tab's button. A leave only clears the tab it is about, so a late
    // leave from the previous button never clears the one the pointer has moved to.
    Q_INVOKABLE void hoverChanged(int row, bool hovering);

    static int rowOf(PanelTab tab);
    static std::optional<PanelTab> tabAt(int row);

Q_SIGNALS:
    void selectedTabChanged();
    void hoveredTabChanged();

private:
    void setHoveredTab(std::optional<PanelTab> tab);
    void rowsChanged(std::optional<PanelTab> a, std::optional<PanelTab> b, const QList<int>& roles);

    PanelTab m_selectedTab = PanelTab::clipboard;
    std::optional<PanelTab> m_hoveredTab;
};

} // namespace pastrelo
