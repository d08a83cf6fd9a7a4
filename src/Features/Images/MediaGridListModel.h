#pragma once

#include "MediaGridCardRules.h"

#include "Core/Clipboard/ClipboardItemModel.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Features/ClipboardHistory/MultiSelection.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <functional>

namespace pastrelo {

// The items of one media tab as its grid shows them: the store's items that the tab lists
// (images, or GIF files and links), in store order, restricted to the search. Any change of
// the store is worked out again from the store's list and applied as the smallest run of
// removed and inserted rows, so a copy is one insert and the grid keeps its delegates; a removal
// takes out the cards of the items that go, without a look at the rest.
// As a selection order its positions are the grid's indices. Main thread only.
class MediaGridListModel : public QAbstractListModel, public MultiSelection::Order {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // Every item of the tab, whatever the search.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countChanged)
public:
    enum Role {
        ItemRole = ClipboardItemModel::ItemRole,
        IdRole = ClipboardItemModel::ItemRole + 1,
        IsSelectedRole,
        IsMaskedRole,
        ThumbnailRole, // MediaGridCardRules::name(Thumbnail)
        ImagePathRole,
        GifLinkRole,
        IsFavoriteRole,
        KindLabelRole,
        TimeTextRole,
        AccessibleLabelRole,
        AccessibleHintRole,
    };
    Q_ENUM(Role)

    // What the cards show of state kept elsewhere.
    struct RowState {
        std::function<bool(const QUuid&)> isSelected;
        std::function<bool()> isSelectionMode;
        std::function<bool(const ClipboardItem&)> isMasked;
        // Whether the search leaves the item's text (a file's name and path) out now.
        std::function<bool(const ClipboardItem&)> hidesFromSearch;
    };

    MediaGridListModel(ClipboardStore& store, MediaGridCardRules::Tab tab, QObject* parent = nullptr);

    void setQuery(const QString& query);
    QString query() const { return m_query; }
    void setRowState(RowState state)
    {
        m_rowState = std::move(state);
        update();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int totalCount() const { return m_totalCount; }
    const ClipboardItem* itemAt(int row) const;
    // Every item of the tab in store order, whatever the search.
    QList<ClipboardItem> tabItems() const;
    // Tells the cards that the selection look of these items (all when empty) changed.
    void refreshSelection(const QList<QUuid>& ids = {});
    // Tells every card to read its masking again.
    void refreshMasking();

    // MultiSelection::Order: the grid as shown.
    qsizetype count() const override { return m_ids.size(); }
    std::optional<qsizetype> positionOf(const QUuid& id) const override;
    QList<QUuid> idsBetween(qsizetype from, qsizetype to) const override;
    QList<QUuid> ids() const override { return m_ids; }

Q_SIGNALS:
    void countChanged();

private:
    bool listed(const ClipboardItem& item);
    void update();
    // Store rows about to go, ascending.
    void removeStoreRows(const std::vector<qsizetype>& storeRows);
    void reindex();
    // Tells a change of the row count (from `oldCount`) or of the total.
    void setCounts(int oldCount, int total);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<ClipboardStore> m_store;
    MediaGridCardRules::Tab m_tab;
    QString m_query;
    RowState m_rowState;
    QList<QUuid> m_ids;
    QHash<QUuid, int> m_rowOf;
    // Whether the tab lists an item; an item's content never changes under its id.
    QHash<QUuid, bool> m_listed;
    int m_totalCount = 0;
    bool m_removedBeforeReset = false; // the store's coming reset only removes rows taken out already
};

} // namespace pastrelo
