#pragma once

#include "StoreListViewModel.h"

#include "Core/Clipboard/ClipboardStore.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pastrelo {

class ClipboardHistoryListModel;
class PasteService;
class Scheduler;
class UserDefaults;

// State of the history tab that outlives its view: the search text, the multi-selection,
// the one open action row and the engagement prompt, with the tab's operations. Items leave
// only through the paste service and the history changes only through the store. The list is
// the store's matches, pinned ones first; a plain click pastes. Main thread only.
class ClipboardHistoryViewModel : public StoreListViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool showEngagementPrompt READ showEngagementPrompt WRITE setShowEngagementPrompt NOTIFY
                   showEngagementPromptChanged)
    // The alert's buttons take clicks (EngagementPrompt::buttonsArmDelay after it was shown).
    Q_PROPERTY(bool engagementButtonsArmed READ engagementButtonsArmed NOTIFY engagementButtonsArmedChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode WRITE setSelectionMode NOTIFY isSelectionModeChanged)
    Q_PROPERTY(bool isBatchBarShown READ isBatchBarShown NOTIFY isBatchBarShownChanged)
    // The store's items that match the query, pinned ones first (null without a store).
    Q_PROPERTY(QAbstractListModel* displayedItems READ displayedItems NOTIFY storeChanged)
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
    static constexpr int quickDurationMs = 150;
    static constexpr int removalDurationMs = 200;
    static constexpr double rowSpringResponseSeconds = 0.3;
    static constexpr double rowSpringDampingFraction = 0.7;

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

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool showEngagementPrompt() const { return m_showEngagementPrompt; }
    void setShowEngagementPrompt(bool show);
    // The Select button; entering the mode selects nothing.
    void setSelectionMode(bool on);

    QAbstractListModel* displayedItems() const;
    ClipboardHistoryListModel* displayedList() const { return m_list; }

    // Finishes once the search index has made the forms it is making now (a loaded history's).
    QFuture<void> searchWarmUp() const;

    // Plain click on a row: paste it, and count the paste.
    void selectItem(const QUuid& id);

    Q_INVOKABLE void selectItem(const QString& id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void pasteSelected();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE bool isSelected(const QString& id) const;

    // The engagement alert's buttons; each dismisses it.
    Q_INVOKABLE void shareOnReddit();
    Q_INVOKABLE void shareOnFacebook();
    Q_INVOKABLE void dismissEngagementPrompt();
    // The alert is on screen now: its buttons are armed after the delay.
    Q_INVOKABLE void engagementPromptShown();
    bool engagementButtonsArmed() const { return m_engagementButtonsArmed; }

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
    void searchQueryChanged();
    void showEngagementPromptChanged();
    void engagementButtonsArmedChanged();

protected:
    void makeList(ClipboardStore* store) override;
    const MultiSelection::Order* order() const override;
    void refreshSelectionRows(const QList<QUuid>& ids) override;
    void refreshActionRows(const QList<QUuid>& ids) override;
    // Counts a paste from this tab for the engagement prompt.
    void itemPasted() override;

private:
    UserDefaults& defaults() const;

    void showEngagementStep();
    void openShareLink(const std::optional<QUrl>& link);

    Environment m_environment;
    ClipboardHistoryListModel* m_list = nullptr;
    QString m_searchQuery;
    bool m_showEngagementPrompt = false;
    bool m_engagementButtonsArmed = false;
    QTimer m_armEngagementButtons;
    void setEngagementButtonsArmed(bool armed);
};

} // namespace pastrelo
