#pragma once

#include "Core/Clipboard/ClipboardItemModel.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Features/ClipboardHistory/MultiSelection.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <functional>

namespace pastrelo {

// The starred items of the history, in the store's order (newest first; pinned ones are not
// lifted). After each change of the store the starred ids are filtered afresh and the list moves
// to them by row inserts, removals and moves, so the cards follow without a reset.
//
// As a selection order it is this list: positions are its rows.
class FavoritesListModel : public QAbstractListModel, public MultiSelection::Order {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        IsInMultiSelectRole = ClipboardItemModel::ItemRole + 1,
        IsActionsExpandedRole,
        IsSelectedRole,
    };
    Q_ENUM(Role)

    // What the rows show of the tab's state, kept by its view model.
    struct RowState {
        std::function<bool(const QUuid&)> isInMultiSelect;
        std::function<bool(const QUuid&)> isActionsExpanded;
        std::function<bool(const QUuid&)> isSelected;
    };

    explicit FavoritesListModel(ClipboardStore& store, QObject* parent = nullptr);

    void setRowState(RowState state) { m_rowState = std::move(state); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QUuid idAt(int row) const { return m_ids.value(row); }
    // The listed items, top to bottom.
    QList<ClipboardItem> items() const;
    // Tells the views that these rows show another value of `role` now.
    void refreshRows(const QList<QUuid>& ids, int role);

    // MultiSelection::Order
    qsizetype count() const override { return m_ids.size(); }
    std::optional<qsizetype> positionOf(const QUuid& id) const override;
    QList<QUuid> idsBetween(qsizetype from, qsizetype to) const override;
    QList<QUuid> ids() const override { return m_ids; }

Q_SIGNALS:
    void countChanged();

private:
    QList<QUuid> starredIds() const;
    // Moves the list to `next` in row steps.
    void sync(const QList<QUuid>& next);
    void reindex();
    void onStoreDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<ClipboardStore> m_store;
    QHash<int, QByteArray> m_roleNames;
    QList<QUuid> m_ids;
    QHash<QUuid, qsizetype> m_rows;
    RowState m_rowState;
};

} // namespace pastrelo
