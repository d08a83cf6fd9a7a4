#pragma once

#include "Core/Clipboard/ClipboardItemModel.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "MultiSelection.h"
#include "Services/SearchIndex.h"

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace pastrelo {

class PrivacyManager;
class SensitiveDisplayPolicy;

// The history as the list shows it: the store's items that match the search query, pinned
// ones first, each section newest first. It follows the store's row signals with row changes
// of its own (a copy is one insert, a repeated copy one move, a pin a move to the other
// section, a removal of many rows its removals, even when the store tells it as a reset) and
// resets only when the whole store is replaced. A new query rewrites the rows in place
// and adds or removes the difference at the end, so that a view keeps its cards. Each change is
// worked out once, when it happens; reading a row is a look-up.
//
// The search scans a SearchIndex kept in step with the store. A masked item (as its card masks
// it) is found by its application name and file path only, until the user unlocks it. While the
// index still makes the forms of a loaded history, a query shows what it can and is searched
// again once they are made.
//
// As a selection order it is the display order of the history: the store's order restricted
// to the matches, pinned or not. Positions are store rows, which grow along that order.
class ClipboardHistoryListModel : public QAbstractListModel, public MultiSelection::Order {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY pinnedCountChanged)
public:
    enum Role {
        IsInMultiSelectRole = ClipboardItemModel::ItemRole + 1,
        IsActionsExpandedRole,
    };
    Q_ENUM(Role)

    // What the rows show of state kept elsewhere (the view model's selection and open row).
    struct RowState {
        std::function<bool(const QUuid&)> isInMultiSelect;
        std::function<bool(const QUuid&)> isActionsExpanded;
    };

    // The store must be there from the start: views read the roles once.
    explicit ClipboardHistoryListModel(ClipboardStore& store, QObject* parent = nullptr);
    // Masking as the cards decide it, and the items unlocked (the shared ones otherwise; tests).
    ClipboardHistoryListModel(ClipboardStore& store, SensitiveDisplayPolicy* policy, PrivacyManager* privacy,
                              QObject* parent = nullptr);

    ClipboardStore* store() const { return m_store; }
    // A query with the same normal form as the current one changes nothing; another one
    // rewrites the rows (dataChanged) and adds or removes rows at the end.
    void setQuery(const QString& query);
    void setRowState(RowState state) { m_rowState = std::move(state); }
    const SearchIndex& searchIndex() const { return m_index; }
    // False while the query's rows may lack some whose search forms are still being made; the
    // rows that were left out come by themselves once the forms are in.
    bool isResultComplete() const { return !m_resultIncomplete; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int pinnedCount() const { return static_cast<int>(m_pinned.size()); }
    const ClipboardItem& itemAt(int row) const;
    std::optional<int> rowOfId(const QUuid& id) const;
    bool isDisplayed(const QUuid& id) const { return rowOfId(id).has_value(); }
    // Tells the views that these rows show another value of `role` now.
    void refreshRows(const QList<QUuid>& ids, int role);

    // MultiSelection::Order: the display order.
    qsizetype count() const override { return static_cast<qsizetype>(m_pinned.size() + m_recent.size()); }
    std::optional<qsizetype> positionOf(const QUuid& id) const override;
    QList<QUuid> idsBetween(qsizetype from, qsizetype to) const override;
    QList<QUuid> ids() const override;

Q_SIGNALS:
    void countChanged();
    // Also when the total stays: a pin moves a row from one section to the other.
    void pinnedCountChanged();
    void resultCompleteChanged();

private:
    // Store rows of the matching items of one section, ascending.
    using Rows = std::vector<qsizetype>;
    enum class Section { pinned, recent };

    Rows& rows(Section section) { return section == Section::pinned ? m_pinned : m_recent; }
    int offset(Section section) const { return section == Section::pinned ? 0 : pinnedCount(); }
    qsizetype storeRowAt(int row) const;
    bool matches(qsizetype storeRow);
    void setResultIncomplete(bool incomplete);
    // Whether the text of the item in this row is masked now (so not searched).
    bool isTextMasked(qsizetype storeRow) const;
    // The current query over the store again (masking or the index changed).
    void refilter();
    void applyQuery();
    Section sectionOf(qsizetype storeRow) const;
    // Where a store row is listed, if it is.
    std::optional<std::pair<Section, qsizetype>> locate(qsizetype storeRow) const;
    void compute(Rows& pinned, Rows& recent);
    void indexPinnedRows();
    void notePinned(qsizetype storeRow, bool pinned);
    void connectStore();
    void insertStoreRows(Section section, const Rows& storeRows);
    void moveToSection(Section from, qsizetype at, Section to);
    std::optional<int> rowOfStoreRow(qsizetype storeRow) const;
    void removeListed(Section section, qsizetype from, qsizetype to);
    // All store rows from `first` on moved by `delta` (no change of what the rows show).
    void shiftFrom(qsizetype first, qsizetype delta);
    QList<QUuid> mergedIds(qsizetype from, qsizetype to) const;

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination,
                              int destinationRow);
    void onRowsMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination,
                     int destinationRow);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void onRowsAboutToBeRemovedInReset(const Rows& storeRows);
    void onAboutToReset();
    void onReset();
    void onStoreDestroyed();
    void notePinnedCount();

    QPointer<ClipboardStore> m_store;
    QHash<int, QByteArray> m_roleNames;
    QString m_query;
    QString m_normalQuery;
    SearchForm::Phrase m_phrase{QString()};
    SearchIndex m_index;
    QPointer<SensitiveDisplayPolicy> m_policy;
    QPointer<PrivacyManager> m_privacy;
    // The shown rows lack some that wait for their forms.
    bool m_resultIncomplete = false;
    // A removal told as a reset was taken out of the index already.
    bool m_indexFollowedReset = false;
    Rows m_pinned;
    Rows m_recent;
    // Every pinned store row, listed or not: a new query splits its matches without reading
    // each item again.
    Rows m_storePinned;
    RowState m_rowState;
    int m_announcedPinnedCount = 0;

    // A move in progress in the store: whether this list announced one too.
    struct PendingMove {
        bool announced = false;
        bool spansSections = false;
    };
    PendingMove m_move;
    // The store rows of a removal told as a reset, taken out already: its reset only renumbers.
    std::optional<Rows> m_removedInReset;
};

} // namespace pastrelo
