#pragma once

#include "Features/ClipboardHistory/BatchActionBarModel.h"
#include "Features/ClipboardHistory/StoreListViewModel.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Models/AppSettingsEnums.h"

#include <QAbstractListModel>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pastrelo {

class FavoritesListModel;
class PasteService;
class Scheduler;

// State of the favourites tab, made with the tab's view and gone with it: the one highlighted
// card, the multi-selection, the one open action row and the row density. The list is the
// store's favourites; a plain click only highlights, and the star takes a row off the list.
// Items leave through the paste service and the history changes through the store.
// Main thread only.
class FavoritesViewModel : public StoreListViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel* favorites READ favorites NOTIFY storeChanged)
    Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY favoritesCountChanged)
    Q_PROPERTY(QString countBadgeText READ countBadgeText NOTIFY favoritesCountChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY favoritesCountChanged)
    Q_PROPERTY(QString selectedItemID READ selectedItemIdText NOTIFY selectedItemIDChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode NOTIFY isSelectionModeChanged)
    Q_PROPERTY(bool isBarShown READ isBarShown NOTIFY isBatchBarShownChanged)
    // The batch bar's count, texts and enabled states: the shared bar in the favourites' words.
    Q_PROPERTY(pastrelo::BatchActionBarModel* batchBar READ batchBar CONSTANT)
    Q_PROPERTY(QString interfaceStyle READ interfaceStyleRawValue NOTIFY interfaceStyleChanged)
    Q_PROPERTY(bool isSelectHovered READ isSelectHovered WRITE setSelectHovered NOTIFY isSelectHoveredChanged)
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
    // What the model reaches outside itself; an empty member takes the program's own.
    struct Environment {
        PasteService* pasteService = nullptr;
        Scheduler* scheduler = nullptr; // the clock of the reopen guard
        std::function<InterfaceStyle()> interfaceStyle; // read from the settings
    };

    explicit FavoritesViewModel(QObject* parent = nullptr);
    FavoritesViewModel(ClipboardStore* store, Environment environment, QObject* parent = nullptr);
    ~FavoritesViewModel() override;

    QAbstractListModel* favorites() const;
    FavoritesListModel* favoritesList() const { return m_list; }
    // The listed favourites, top to bottom.
    QList<ClipboardItem> favoriteItems() const;
    int favoritesCount() const;
    QString countBadgeText() const;
    // No favourites, and none still to come from a history being loaded.
    bool showsEmptyState() const;

    std::optional<QUuid> selectedItemId() const { return m_selectedItemId; }
    bool isBarShown() const { return isBatchBarShown(); }
    BatchActionBarModel* batchBar() const { return m_batchBar; }
    InterfaceStyle interfaceStyle() const { return m_interfaceStyle; }
    QString interfaceStyleRawValue() const { return rawValue(m_interfaceStyle); }
    bool isSelectHovered() const { return m_isSelectHovered; }
    void setSelectHovered(bool hovered);
    QString selectedItemIdText() const { return textOf(m_selectedItemId); }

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
    void toggleMultiSelect(const QUuid& id) { toggleSelection(id); }
    void paste(const QUuid& id) override;
    using StoreListViewModel::paste;

    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void toggleMultiSelect(const QString& id) { toggleSelection(id); }
    // The header's Select/Done button.
    Q_INVOKABLE void toggleSelectionMode();
    // The batch bar.
    Q_INVOKABLE void copySelected();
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
    void favoritesCountChanged();
    void selectedItemIDChanged();
    void interfaceStyleChanged();
    void isSelectHoveredChanged();

protected:
    void makeList(ClipboardStore* store) override;
    const MultiSelection::Order* order() const override;
    void refreshSelectionRows(const QList<QUuid>& ids) override;
    void refreshActionRows(const QList<QUuid>& ids) override;
    void updateDerived() override;

private:
    InterfaceStyle loadInterfaceStyle() const;

    void setSelectedItem(std::optional<QUuid> id);
    void setInterfaceStyle(InterfaceStyle style);
    void highlightToggle(const QUuid& id);

    Environment m_environment;
    FavoritesListModel* m_list = nullptr;
    BatchActionBarModel* m_batchBar = nullptr;
    std::optional<QUuid> m_selectedItemId;
    InterfaceStyle m_interfaceStyle = InterfaceStyle::comfortable;
    bool m_isSelectHovered = false;
};

} // namespace pastrelo
