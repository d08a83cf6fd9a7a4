#pragma once

#include "ListSelection.h"
#include "OpenActionRow.h"

#include "Core/Clipboard/ClipboardStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pastrelo {

class PasteService;
class Scheduler;

// What the history and favourites tabs share: a list of the store's items with a
// multi-selection, one open action row, the row buttons (pin, star, delete, paste) and the
// batch bar's delete. Each state change happens at once; the views animate what it changed.
// A tab gives its list (its order and how its rows redraw) and what a
// click and a paste do besides. Main thread only.
class StoreListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The history or favourites tab model")
    Q_PROPERTY(pastrelo::ClipboardStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY allSelectedChanged)
    Q_PROPERTY(QString anchorItemID READ anchorItemIdText NOTIFY anchorItemIDChanged)
    Q_PROPERTY(QString activeActionItemID READ activeActionItemIdText NOTIFY activeActionItemIDChanged)

public:
    // A click that closed a row's buttons must not reopen them through the same row.
    static constexpr std::chrono::milliseconds reopenGuard = OpenActionRow::reopenGuard;

    ClipboardStore* store() const { return m_store; }
    void setStore(ClipboardStore* store);

    bool isSelectionMode() const { return m_selection.state().isSelectionMode(); }
    const QSet<QUuid>& selectedItemIds() const { return m_selection.state().selectedIds(); }
    const QSet<QUuid>& baseSelectedIds() const { return m_selection.state().baseIds(); }
    std::optional<QUuid> anchorItemId() const { return m_selection.state().anchor(); }
    std::optional<QUuid> activeActionItemId() const { return m_actionRow.id(); }
    std::optional<QUuid> lastClosedActionItemId() const { return m_actionRow.lastClosedId(); }
    int selectedCount() const { return static_cast<int>(m_selection.state().count()); }
    QString anchorItemIdText() const { return textOf(anchorItemId()); }
    QString activeActionItemIdText() const { return textOf(m_actionRow.id()); }
    // As many ids selected as items listed (only the numbers count).
    bool allSelected() const;
    // The batch bar is there in selection mode or while anything is selected.
    bool isBatchBarShown() const { return isSelectionMode() || selectedCount() > 0; }

    void toggleSelection(const QUuid& id);
    // Shift-click, in the list's order.
    void selectRange(const QUuid& target);
    void toggleActionItem(const QUuid& id);
    void togglePin(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    void deleteItem(const QUuid& id);
    // Paste from a row's menu; an open action row stays open.
    virtual void paste(const QUuid& id);

    Q_INVOKABLE void toggleSelection(const QString& id);
    Q_INVOKABLE void selectRange(const QString& target);
    Q_INVOKABLE void toggleActionItem(const QString& id);
    // A click closes the open row.
    Q_INVOKABLE void closeActionItem();
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void deleteItem(const QString& id);
    Q_INVOKABLE void paste(const QString& id);
    // Select all in the batch bar, over the list.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deleteSelected();

Q_SIGNALS:
    void storeChanged();
    void isSelectionModeChanged();
    void selectedItemIDsChanged();
    void allSelectedChanged();
    void isBatchBarShownChanged();
    void anchorItemIDChanged();
    void activeActionItemIDChanged();

protected:
    // What the tab reaches outside itself; an empty member takes the program's own.
    struct Services {
        PasteService* pasteService = nullptr;
        Scheduler* scheduler = nullptr; // the clock of the reopen guard
    };
    StoreListViewModel(Services services, QObject* parent);
    ~StoreListViewModel() override;

    PasteService& pasteService() const;
    Scheduler& scheduler() const;
    ListSelection& selection() { return m_selection; }
    const MultiSelection& selectionState() const { return m_selection.state(); }
    const OpenActionRow& actionRow() const { return m_actionRow; }

    // The tab's list: made for a new store (none for none) and its order.
    virtual void makeList(ClipboardStore* store) = 0;
    virtual const MultiSelection::Order* order() const = 0;
    // Redraws the rows whose multi-selection or open action row changed.
    virtual void refreshSelectionRows(const QList<QUuid>& ids) = 0;
    virtual void refreshActionRows(const QList<QUuid>& ids) = 0;
    // After a row's item went to the paste service.
    virtual void itemPasted() {}
    // Called after each change of the selection or the list's length.
    virtual void updateDerived();

    void setActiveActionItem(std::optional<QUuid> id);
    // Pastes the item with this id, if the store has it.
    void pasteItem(const QUuid& id);
    static QString textOf(const std::optional<QUuid>& id);
    // Runs `step` with the id the text names; a text that names none is ignored.
    static void withId(const QString& text, const std::function<void(const QUuid&)>& step);

private:
    void publish(MultiSelection::Changes changes, const QList<QUuid>& touched);

    Services m_services;
    QPointer<ClipboardStore> m_store;
    ListSelection m_selection;
    OpenActionRow m_actionRow;
    bool m_allSelected = true;
    bool m_batchBarShown = false;
};

} // namespace pastrelo
