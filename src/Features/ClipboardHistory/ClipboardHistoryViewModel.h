#pragma once

#include "MultiSelection.h"
#include "OpenActionRow.h"

#include "Core/Clipboard/ClipboardStore.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pastrelo {

class ClipboardHistoryListModel;
class PasteService;
class Scheduler;
class UserDefaults;

// State of the history tab that outlives its view: the search text, the multi-selection,
// the one open action row and the engagement prompt, with the tab's operations. Items leave
// only through the paste service and the history changes only through the store. Each state
// change happens at once; `animation` tells the views which timing it belongs to.
// Main thread only.
class ClipboardHistoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::ClipboardStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool showEngagementPrompt READ showEngagementPrompt WRITE setShowEngagementPrompt NOTIFY
                   showEngagementPromptChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode WRITE setSelectionMode NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QStringList selectedItemIDs READ selectedItemIdTexts NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY allSelectedChanged)
    Q_PROPERTY(bool isBatchBarShown READ isBatchBarShown NOTIFY isBatchBarShownChanged)
    Q_PROPERTY(QString anchorItemID READ anchorItemIdText NOTIFY anchorItemIDChanged)
    Q_PROPERTY(QString activeActionItemID READ activeActionItemIdText NOTIFY activeActionItemIDChanged)
    // The store's items that match the query, pinned ones first (null without a store).
    Q_PROPERTY(QAbstractListModel* displayedItems READ displayedItems NOTIFY storeChanged)
    Q_PROPERTY(Animation animation READ animation NOTIFY animationChanged)
    Q_PROPERTY(int quickDuration MEMBER quickDurationMs CONSTANT)
    Q_PROPERTY(int removalDuration MEMBER removalDurationMs CONSTANT)
    Q_PROPERTY(double rowSpringResponse MEMBER rowSpringResponseSeconds CONSTANT)
    Q_PROPERTY(double rowSpringDamping MEMBER rowSpringDampingFraction CONSTANT)
    Q_PROPERTY(QString engagementTitle READ engagementTitle CONSTANT)
    Q_PROPERTY(QString engagementMessage READ engagementMessage CONSTANT)
    Q_PROPERTY(QString shareOnRedditText READ shareOnRedditText CONSTANT)
    Q_PROPERTY(QString shareOnFacebookText READ shareOnFacebookText CONSTANT)
    Q_PROPERTY(QString maybeLaterText READ maybeLaterText CONSTANT)

public:
    // The timing a state change belongs to.
    enum class Animation {
        none,      // no animation
        quick,     // ease-in-out, quickDuration (selection)
        removal,   // ease-in-out, removalDuration (items leaving)
        rowSpring, // spring of rowSpringResponse and rowSpringDamping (action rows)
    };
    Q_ENUM(Animation)

    static constexpr int quickDurationMs = 150;
    static constexpr int removalDurationMs = 200;
    static constexpr double rowSpringResponseSeconds = 0.3;
    static constexpr double rowSpringDampingFraction = 0.7;
    // A click that closed a row's buttons must not reopen them through the same row.
    static constexpr std::chrono::milliseconds reopenGuard = OpenActionRow::reopenGuard;

    // What the model reaches outside itself; an empty member takes the program's own.
    struct Environment {
        PasteService* pasteService = nullptr;
        UserDefaults* defaults = nullptr;
        Scheduler* scheduler = nullptr; // the clock of the reopen guard and the prompt's delay
        std::function<bool(const QUrl&)> openUrl; // the user's browser
        // There is no store installation here: without these the share alert is shown.
        std::function<bool()> installedFromStore;
        std::function<void()> requestStoreReview;
    };

    explicit ClipboardHistoryViewModel(QObject* parent = nullptr);
    explicit ClipboardHistoryViewModel(ClipboardStore* store, QObject* parent = nullptr);
    ClipboardHistoryViewModel(ClipboardStore* store, Environment environment, QObject* parent = nullptr);
    ~ClipboardHistoryViewModel() override;

    ClipboardStore* store() const { return m_store; }
    void setStore(ClipboardStore* store);

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool showEngagementPrompt() const { return m_showEngagementPrompt; }
    void setShowEngagementPrompt(bool show);
    bool isSelectionMode() const { return m_selection.isSelectionMode(); }
    // The Select button; entering the mode selects nothing.
    void setSelectionMode(bool on);

    const QSet<QUuid>& selectedItemIds() const { return m_selection.selectedIds(); }
    const QSet<QUuid>& baseSelectedIds() const { return m_selection.baseIds(); }
    std::optional<QUuid> anchorItemId() const { return m_selection.anchor(); }
    std::optional<QUuid> activeActionItemId() const { return m_actionRow.id(); }
    std::optional<QUuid> lastClosedActionItemId() const { return m_actionRow.lastClosedId(); }
    int selectedCount() const { return static_cast<int>(m_selection.count()); }
    // The ids as the rows show them (canonical upper-case text), sorted.
    QStringList selectedItemIdTexts() const;
    QString anchorItemIdText() const { return textOf(m_selection.anchor()); }
    QString activeActionItemIdText() const { return textOf(m_actionRow.id()); }
    // As many ids selected as items displayed (only the numbers count).
    bool allSelected() const;
    // The batch bar is there in selection mode or while anything is selected.
    bool isBatchBarShown() const { return m_selection.isSelectionMode() || m_selection.count() > 0; }
    QAbstractListModel* displayedItems() const;
    ClipboardHistoryListModel* displayedList() const { return m_list; }
    // The displayed items in display order: the store's order, restricted to the matches.
    QList<ClipboardItem> displayedItemsInOrder() const;
    Animation animation() const { return m_animation; }

    // The search normalisation started when the history (re)loaded.
    QFuture<void> searchWarmUp() const { return m_warmUp; }

    // Plain click on a row: paste it, and count the paste.
    void selectItem(const QUuid& id);
    // Paste from a row's menu; an open action row stays open.
    void paste(const QUuid& id);
    void togglePin(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    void toggleActionItem(const QUuid& id);
    void toggleSelection(const QUuid& id);
    // Shift-click, in the displayed list's order.
    void selectRange(const QUuid& target);
    void deleteItem(const QUuid& id);

    Q_INVOKABLE void selectItem(const QString& id);
    Q_INVOKABLE void paste(const QString& id);
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void toggleActionItem(const QString& id);
    Q_INVOKABLE void closeActionItem();
    Q_INVOKABLE void toggleSelection(const QString& id);
    Q_INVOKABLE void selectRange(const QString& target);
    // Select all in the batch bar, over the displayed list.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void pasteSelected();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void deleteItem(const QString& id);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE bool isSelected(const QString& id) const;

    // The engagement alert's buttons; each dismisses it.
    Q_INVOKABLE void shareOnReddit();
    Q_INVOKABLE void shareOnFacebook();
    Q_INVOKABLE void dismissEngagementPrompt();

    // Copy and paste of the selection take these: the selected items displayed, in display
    // order, then the selected items the search hides, in store order; ids of items that are
    // gone give nothing.
    QList<ClipboardItem> orderedSelection() const;

    static QString engagementTitle();
    static QString engagementMessage();
    static QString shareOnRedditText();
    static QString shareOnFacebookText();
    static QString maybeLaterText();

Q_SIGNALS:
    void storeChanged();
    void searchQueryChanged();
    void showEngagementPromptChanged();
    void isSelectionModeChanged();
    void selectedItemIDsChanged();
    void allSelectedChanged();
    void isBatchBarShownChanged();
    void anchorItemIDChanged();
    void activeActionItemIDChanged();
    void animationChanged();

private:
    PasteService& pasteService() const;
    UserDefaults& defaults() const;
    Scheduler& scheduler() const;

    void setAnimation(Animation animation);
    void setActiveActionItem(std::optional<QUuid> id);
    // Publishes what a selection step changed; `touched` are the ids whose rows changed look.
    void publish(MultiSelection::Changes changes, const QList<QUuid>& touched);
    // A selection step over many ids: publishes the difference it made.
    void publishStep(const QSet<QUuid>& before, MultiSelection::Changes changes);
    void updateDerived();
    void startSearchWarmUp();
    void pasteItem(const QUuid& id);
    // Counts a paste from this tab for the engagement prompt.
    void checkEngagement();
    void showEngagementStep();
    static QString textOf(const std::optional<QUuid>& id);
    // Runs `step` with the id the text names; a text that names none is ignored.
    static void withId(const QString& text, const std::function<void(const QUuid&)>& step);

    Environment m_environment;
    QPointer<ClipboardStore> m_store;
    ClipboardHistoryListModel* m_list = nullptr;
    QString m_searchQuery;
    bool m_showEngagementPrompt = false;
    MultiSelection m_selection;
    OpenActionRow m_actionRow;
    Animation m_animation = Animation::none;
    bool m_allSelected = true;
    bool m_batchBarShown = false;
    QFuture<void> m_warmUp;
};

} // namespace pastrelo
