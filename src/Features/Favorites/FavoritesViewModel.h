#pragma once

#include "Features/ClipboardHistory/BatchActionBarModel.h"
#include "Features/ClipboardHistory/MultiSelection.h"
#include "Features/ClipboardHistory/OpenActionRow.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Models/AppSettingsEnums.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pastrelo {

class FavoritesListModel;
class PasteService;
class Scheduler;

// State of the favourites tab, made with the tab's view and gone with it: the one highlighted
// card, the multi-selection, the one open action row and the row density. A plain click only
// highlights; items leave through the paste service and the history changes through the store.
// Each change happens at once; `animation` tells the view which timing it belongs to.
// Main thread only.
class FavoritesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::ClipboardStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QAbstractListModel* favorites READ favorites NOTIFY storeChanged)
    Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY favoritesCountChanged)
    Q_PROPERTY(QString countBadgeText READ countBadgeText NOTIFY favoritesCountChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY favoritesCountChanged)
    Q_PROPERTY(QString selectedItemID READ selectedItemIdText NOTIFY selectedItemIDChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QStringList selectedItemIDs READ selectedItemIdTexts NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY derivedChanged)
    Q_PROPERTY(bool isBarShown READ isBarShown NOTIFY derivedChanged)
    // The batch bar's count, texts and enabled states: the shared bar in the favourites' words.
    Q_PROPERTY(pastrelo::BatchActionBarModel* batchBar READ batchBar CONSTANT)
    Q_PROPERTY(QString anchorItemID READ anchorItemIdText NOTIFY anchorItemIDChanged)
    Q_PROPERTY(QString activeActionItemID READ activeActionItemIdText NOTIFY activeActionItemIDChanged)
    Q_PROPERTY(QString interfaceStyle READ interfaceStyleRawValue NOTIFY interfaceStyleChanged)
    Q_PROPERTY(bool isSelectHovered READ isSelectHovered WRITE setSelectHovered NOTIFY isSelectHoveredChanged)
    Q_PROPERTY(Animation animation READ animation NOTIFY animationChanged)
    // The header's Select/Done button, as the mode draws it.
    Q_PROPERTY(QString selectButtonText READ selectButtonText NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonSymbol READ selectButtonSymbol NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonTooltip READ selectButtonTooltip NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonAccessibleName READ selectButtonAccessibleName NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonAccessibleHint READ selectButtonAccessibleHint NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)

public:
    enum class Animation {
        none,
        quick,     // ease-in-out 0.15 s (selection, highlight)
        removal,   // ease-in-out 0.2 s (batch deletion)
        rowSpring, // spring of response 0.3 s, damping 0.7 (action rows)
    };
    Q_ENUM(Animation)

    // A click that closed a row's buttons must not reopen them through the same row.
    static constexpr std::chrono::milliseconds reopenGuard = OpenActionRow::reopenGuard;

    // What the model reaches outside itself; an empty member takes the program's own.
    struct Environment {
        PasteService* pasteService = nullptr;
        Scheduler* scheduler = nullptr; // the clock of the reopen guard
        std::function<InterfaceStyle()> interfaceStyle; // read from the settings
    };

    explicit FavoritesViewModel(QObject* parent = nullptr);
    FavoritesViewModel(ClipboardStore* store, Environment environment, QObject* parent = nullptr);
    ~FavoritesViewModel() override;

    ClipboardStore* store() const { return m_store; }
    void setStore(ClipboardStore* store);
    QAbstractListModel* favorites() const;
    FavoritesListModel* favoritesList() const { return m_list; }
    // The listed favourites, top to bottom.
    QList<ClipboardItem> favoriteItems() const;
    int favoritesCount() const;
    QString countBadgeText() const;
    // No favourites, and none still to come from a history being loaded.
    bool showsEmptyState() const;

    std::optional<QUuid> selectedItemId() const { return m_selectedItemId; }
    bool isSelectionMode() const { return m_selection.isSelectionMode(); }
    const QSet<QUuid>& selectedItemIds() const { return m_selection.selectedIds(); }
    const QSet<QUuid>& baseSelectedIds() const { return m_selection.baseIds(); }
    std::optional<QUuid> anchorItemId() const { return m_selection.anchor(); }
    std::optional<QUuid> activeActionItemId() const { return m_actionRow.id(); }
    std::optional<QUuid> lastClosedActionItemId() const { return m_actionRow.lastClosedId(); }
    int selectedCount() const { return static_cast<int>(m_selection.count()); }
    // As many ids selected as favourites listed (only the numbers count).
    bool allSelected() const;
    bool isBarShown() const { return m_selection.isSelectionMode() || m_selection.count() > 0; }
    BatchActionBarModel* batchBar() const { return m_batchBar; }
    InterfaceStyle interfaceStyle() const { return m_interfaceStyle; }
    QString interfaceStyleRawValue() const { return rawValue(m_interfaceStyle); }
    bool isSelectHovered() const { return m_isSelectHovered; }
    void setSelectHovered(bool hovered);
    Animation animation() const { return m_animation; }

    QString selectedItemIdText() const { return textOf(m_selectedItemId); }
    QStringList selectedItemIdTexts() const;
    QString anchorItemIdText() const { return textOf(m_selection.anchor()); }
    QString activeActionItemIdText() const { return textOf(m_actionRow.id()); }

    QString selectButtonText() const;
    QString selectButtonSymbol() const;
    QString selectButtonTooltip() const;
    QString selectButtonAccessibleName() const;
    QString selectButtonAccessibleHint() const;
    static QString title();
    static QString emptyTitle();
    static QString emptyMessage();

    // The cards' callbacks.
    void select(const QUuid& id); // plain click: highlight, or toggle in selection mode
    void toggleMultiSelect(const QUuid& id);
    void selectRange(const QUuid& target);
    void toggleActionItem(const QUuid& id);
    void togglePin(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    void deleteItem(const QUuid& id);
    void paste(const QUuid& id);

    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void toggleMultiSelect(const QString& id);
    Q_INVOKABLE void selectRange(const QString& target);
    Q_INVOKABLE void toggleActionItem(const QString& id);
    Q_INVOKABLE void closeActionItem();
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void deleteItem(const QString& id);
    Q_INVOKABLE void paste(const QString& id);
    // The header's Select/Done button.
    Q_INVOKABLE void toggleSelectionMode();
    // The batch bar.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void pasteSelected();
    Q_INVOKABLE void done();
    // Keys; each tells whether it used the key. Escape is always the tab's.
    Q_INVOKABLE bool escapePressed();
    // Return presses the bar's Paste while the bar is there and Paste is enabled.
    Q_INVOKABLE bool returnPressed();
    // The view is leaving the panel.
    Q_INVOKABLE void viewDisappeared();
    // What "pastreloWindowWillOpen" runs.
    void windowWillOpen();
    // What "pastreloInterfaceStyleChanged" runs.
    void reloadInterfaceStyle();

    // The listed favourites whose ids are selected, in list order.
    QList<ClipboardItem> selectedItems() const;

Q_SIGNALS:
    void storeChanged();
    void favoritesCountChanged();
    void selectedItemIDChanged();
    void isSelectionModeChanged();
    void selectedItemIDsChanged();
    void derivedChanged();
    void anchorItemIDChanged();
    void activeActionItemIDChanged();
    void interfaceStyleChanged();
    void isSelectHoveredChanged();
    void animationChanged();

private:
    PasteService& pasteService() const;
    Scheduler& scheduler() const;
    InterfaceStyle loadInterfaceStyle() const;

    void setAnimation(Animation animation);
    void setSelectedItem(std::optional<QUuid> id);
    void setActiveActionItem(std::optional<QUuid> id);
    void setInterfaceStyle(InterfaceStyle style);
    // Publishes what a selection step changed, given the selection before it.
    void publish(const QSet<QUuid>& before, MultiSelection::Changes changes);
    void clearSelection();
    void highlightToggle(const QUuid& id);
    void updateDerived();
    static QString textOf(const std::optional<QUuid>& id);
    static void withId(const QString& text, const std::function<void(const QUuid&)>& step);

    Environment m_environment;
    QPointer<ClipboardStore> m_store;
    FavoritesListModel* m_list = nullptr;
    BatchActionBarModel* m_batchBar = nullptr;
    std::optional<QUuid> m_selectedItemId;
    MultiSelection m_selection;
    OpenActionRow m_actionRow;
    InterfaceStyle m_interfaceStyle = InterfaceStyle::comfortable;
    bool m_isSelectHovered = false;
    Animation m_animation = Animation::none;
    bool m_allSelected = true;
    bool m_barShown = false;
};

} // namespace pastrelo
