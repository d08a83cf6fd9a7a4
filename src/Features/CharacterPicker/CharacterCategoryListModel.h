#pragma once

#include "CharacterTable.h"

#include <QAbstractListModel>

namespace pastrelo {

// The category pills of a picker, in table order, with the selected one marked.
class CharacterCategoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        IconRole,               // symbol name
        AccessibilityLabelRole, // "Smileys emoji category"
        IsSelectedRole,
    };
    Q_ENUM(Role)

    // `noun` ends each accessibility label: "<title> <noun> category".
    CharacterCategoryListModel(const CharacterTable& table, QString noun, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

private:
    const CharacterTable& m_table;
    QString m_noun;
    int m_selectedIndex = 0;
};

} // namespace pastrelo
