#pragma once

#include "ItemCardRules.h"

#include "Models/ClipboardItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace pastrelo {

class PasteService;
class PrivacyManager;
class SensitiveDisplayPolicy;

// The decisions of one item card (ClipboardItemRow.qml): masking and reveal, the preview, the
// marks and buttons shown, the texts, and which callback a click reports. The card's inputs
// come in as properties; what it reports goes out as signals, which the list wires to its view
// model. It changes nothing itself, except that Copy writes the item through the paste service
// and the eye adds the item to, or removes it from, the privacy manager's unlocked set.
//
// Everything shown is worked out when an input, the privacy settings or the reveal changes,
// never while drawing. Main thread only.
class ClipboardItemRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Inputs.
    Q_PROPERTY(QVariant item READ itemVariant WRITE setItemVariant NOTIFY inputsChanged)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setSelected NOTIFY inputsChanged)
    Q_PROPERTY(QString style READ styleName WRITE setStyleName NOTIFY inputsChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode WRITE setSelectionMode NOTIFY inputsChanged)
    Q_PROPERTY(bool isInMultiSelect READ isInMultiSelect WRITE setInMultiSelect NOTIFY inputsChanged)
    Q_PROPERTY(bool isActionsExpanded READ isActionsExpanded WRITE setActionsExpanded NOTIFY inputsChanged)
    Q_PROPERTY(bool anyActionsExpanded READ anyActionsExpanded WRITE setAnyActionsExpanded NOTIFY inputsChanged)
    Q_PROPERTY(bool hasPaste READ hasPaste WRITE setHasPaste NOTIFY inputsChanged)
    Q_PROPERTY(bool hasToggleMultiSelect READ hasToggleMultiSelect WRITE setHasToggleMultiSelect NOTIFY inputsChanged)
    Q_PROPERTY(bool hasShiftSelect READ hasShiftSelect WRITE setHasShiftSelect NOTIFY inputsChanged)
    Q_PROPERTY(bool hasCommandSelect READ hasCommandSelect WRITE setHasCommandSelect NOTIFY inputsChanged)
    Q_PROPERTY(bool hasToggleActions READ hasToggleActions WRITE setHasToggleActions NOTIFY inputsChanged)
    Q_PROPERTY(bool hasCloseActions READ hasCloseActions WRITE setHasCloseActions NOTIFY inputsChanged)
    // View state: the pointer is over the card or its action row.
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY changed)

    // What the card shows.
    Q_PROPERTY(QString itemId READ itemIdText NOTIFY changed)
    Q_PROPERTY(bool isSensitive READ isSensitive NOTIFY changed)
    Q_PROPERTY(bool shouldMask READ shouldMask NOTIFY changed)
    Q_PROPERTY(bool isMasked READ isMasked NOTIFY changed)
    Q_PROPERTY(bool isRevealed READ isRevealed NOTIFY changed)
    Q_PROPERTY(QString displayText READ displayText NOTIFY changed)
    Q_PROPERTY(QString previewKind READ previewKindName NOTIFY changed)
    Q_PROPERTY(QString gifURLString READ gifURLString NOTIFY changed)
    Q_PROPERTY(QString gifFilePath READ gifFilePath NOTIFY changed)
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool hasHeader READ hasHeader NOTIFY changed)
    Q_PROPERTY(bool showsLock READ showsLock NOTIFY changed)
    Q_PROPERTY(bool showsEye READ showsEye NOTIFY changed)
    Q_PROPERTY(QString eyeSymbol READ eyeSymbol NOTIFY changed)
    Q_PROPERTY(QString eyeTooltip READ eyeTooltip NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(bool showsStar READ showsStar NOTIFY changed)
    Q_PROPERTY(QString starSymbol READ starSymbol NOTIFY changed)
    Q_PROPERTY(QString starTooltip READ starTooltip NOTIFY changed)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY changed)
    Q_PROPERTY(bool showsPin READ showsPin NOTIFY changed)
    Q_PROPERTY(QString pinSymbol READ pinSymbol NOTIFY changed)
    Q_PROPERTY(QString pinTooltip READ pinTooltip NOTIFY changed)
    Q_PROPERTY(bool showsOptions READ showsOptions NOTIFY changed)
    Q_PROPERTY(QString optionsSymbol READ optionsSymbol NOTIFY changed)
    Q_PROPERTY(int optionsSymbolSize READ optionsSymbolSize NOTIFY changed)
    Q_PROPERTY(QString optionsTooltip READ optionsTooltip NOTIFY changed)
    Q_PROPERTY(bool showsCheckbox READ showsCheckbox NOTIFY changed)
    Q_PROPERTY(QString checkboxSymbol READ checkboxSymbol NOTIFY changed)
    Q_PROPERTY(QString checkboxAccessibilityLabel READ checkboxAccessibilityLabel NOTIFY changed)
    Q_PROPERTY(QString checkboxAccessibilityHint READ checkboxAccessibilityHint NOTIFY changed)
    Q_PROPERTY(bool isHighlighted READ isHighlighted NOTIFY changed)
    // "rest", "hover" or "highlighted": the card's fill and border.
    Q_PROPERTY(QString look READ lookName NOTIFY changed)
    Q_PROPERTY(QString rowAccessibilityLabel READ rowAccessibilityLabel NOTIFY changed)
    Q_PROPERTY(QString rowAccessibilityHint READ rowAccessibilityHint NOTIFY changed)
    Q_PROPERTY(int rowSpacing READ rowSpacing NOTIFY changed)
    Q_PROPERTY(QVariantList contextMenuEntries READ contextMenuEntries NOTIFY changed)

    // Sizes of the density.
    Q_PROPERTY(int contentHorizontalPadding READ contentHorizontalPadding NOTIFY inputsChanged)
    Q_PROPERTY(int contentVerticalPadding READ contentVerticalPadding NOTIFY inputsChanged)
    Q_PROPERTY(int trailingVerticalPadding READ trailingVerticalPadding NOTIFY inputsChanged)
    Q_PROPERTY(int trailingPadding READ trailingPadding NOTIFY inputsChanged)
    Q_PROPERTY(int textSize READ textSize NOTIFY inputsChanged)
    Q_PROPERTY(int lineLimit READ lineLimit NOTIFY inputsChanged)
    Q_PROPERTY(int previewMaxHeight READ previewMaxHeight NOTIFY inputsChanged)

    // The round buttons of the action row.
    Q_PROPERTY(QString copySymbol READ copySymbol CONSTANT)
    Q_PROPERTY(QString copyTooltip READ copyTooltip CONSTANT)
    Q_PROPERTY(QString deleteSymbol READ deleteSymbol CONSTANT)
    Q_PROPERTY(QString deleteTooltip READ deleteTooltip CONSTANT)

public:
    static const QString revealReason; // "reveal sensitive clipboard content"
    static QString copySymbol() { return QStringLiteral("doc.on.doc"); }
    static QString copyTooltip() { return QStringLiteral("Copy"); }
    static QString deleteSymbol() { return QStringLiteral("trash"); }
    static QString deleteTooltip() { return QStringLiteral("Delete"); }

    // The shared paste service, privacy manager and display policy, unless tests give others.
    explicit ClipboardItemRowModel(QObject* parent = nullptr);
    ClipboardItemRowModel(PasteService* paste, PrivacyManager* privacy, SensitiveDisplayPolicy* policy,
                          QObject* parent = nullptr);
    ~ClipboardItemRowModel() override;

    // Seam for the file checks of the preview.
    void setFileProbe(ItemCardRules::FileProbe probe);
    // Seams for the action row's guard: a monotonic clock and the desktop's double-click interval.
    using Clock = std::function<std::chrono::milliseconds()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setDoubleClickInterval(std::chrono::milliseconds interval) { m_doubleClickInterval = interval; }

    const std::optional<ClipboardItem>& item() const { return m_item; }
    void setItem(const ClipboardItem& item);
    QVariant itemVariant() const;
    void setItemVariant(const QVariant& value);

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool value);
    InterfaceStyle style() const { return m_style; }
    void setStyle(InterfaceStyle style);
    QString styleName() const;
    // A raw value of InterfaceStyle ("Compact", ...); anything else counts as "Comfortable".
    void setStyleName(const QString& name);
    bool isSelectionMode() const { return m_press.isSelectionMode; }
    void setSelectionMode(bool value);
    bool isInMultiSelect() const { return m_press.isInMultiSelect; }
    void setInMultiSelect(bool value);
    bool isActionsExpanded() const { return m_press.isActionsExpanded; }
    void setActionsExpanded(bool value);
    bool anyActionsExpanded() const { return m_press.anyActionsExpanded; }
    void setAnyActionsExpanded(bool value);

    const ItemCardRules::Presence& presence() const { return m_presence; }
    void setPresence(const ItemCardRules::Presence& presence);
    bool hasPaste() const { return m_presence.paste; }
    void setHasPaste(bool value);
    bool hasToggleMultiSelect() const { return m_presence.toggleMultiSelect; }
    void setHasToggleMultiSelect(bool value);
    bool hasShiftSelect() const { return m_presence.shiftSelect; }
    void setHasShiftSelect(bool value);
    bool hasCommandSelect() const { return m_presence.commandSelect; }
    void setHasCommandSelect(bool value);
    bool hasToggleActions() const { return m_presence.toggleActions; }
    void setHasToggleActions(bool value);
    bool hasCloseActions() const { return m_presence.closeActions; }
    void setHasCloseActions(bool value);

    bool isHovered() const { return m_isHovered; }
    void setHovered(bool value);

    QString itemIdText() const;
    bool isSensitive() const { return m_isSensitive; }
    bool shouldMask() const { return m_shouldMask; }
    bool isMasked() const { return m_shouldMask && !m_isRevealed; }
    bool isRevealed() const { return m_isRevealed; }
    QString displayText() const { return m_displayText; }
    ItemCardRules::PreviewKind previewKind() const { return m_previewKind; }
    QString previewKindName() const { return ItemCardRules::name(m_previewKind); }
    QString gifURLString() const;
    QString gifFilePath() const;
    QString imagePath() const;
    QString headerText() const;
    bool hasHeader() const;
    bool showsLock() const { return hasHeader() && isMasked(); }
    bool showsEye() const { return m_isSensitive && m_shouldMask; }
    QString eyeSymbol() const;
    QString eyeTooltip() const;
    bool isFavorite() const { return m_item && m_item->isFavorite; }
    bool showsStar() const { return m_isHovered || isFavorite(); }
    QString starSymbol() const;
    QString starTooltip() const;
    bool isPinned() const { return m_item && m_item->isPinned; }
    bool showsPin() const { return m_isHovered || isPinned(); }
    QString pinSymbol() const;
    QString pinTooltip() const;
    bool showsOptions() const { return m_isHovered || isActionsExpanded(); }
    QString optionsSymbol() const;
    int optionsSymbolSize() const { return isActionsExpanded() ? 11 : 14; }
    QString optionsTooltip() const;
    bool showsCheckbox() const { return isSelectionMode() || isInMultiSelect(); }
    QString checkboxSymbol() const;
    QString checkboxAccessibilityLabel() const;
    QString checkboxAccessibilityHint() const;
    bool isHighlighted() const { return isInMultiSelect() || m_isSelected; }
    ItemCardRules::Look look() const;
    QString lookName() const;
    QString rowAccessibilityLabel() const;
    QString rowAccessibilityHint() const;
    int rowSpacing() const { return isActionsExpanded() ? 6 : 0; }
    QVariantList contextMenuEntries() const;

    int contentHorizontalPadding() const { return m_metrics.contentHorizontalPadding; }
    int contentVerticalPadding() const { return m_metrics.contentVerticalPadding; }
    int trailingVerticalPadding() const { return m_metrics.trailingVerticalPadding; }
    int trailingPadding() const { return m_metrics.trailingPadding; }
    int textSize() const { return m_metrics.textSize; }
    int lineLimit() const { return m_metrics.lineLimit; }
    int previewMaxHeight() const { return m_metrics.previewMaxHeight; }

    // A press on the content, the checkbox or the options button: its modifiers
    // (Qt::KeyboardModifiers) and the card's state now decide the click that follows it.
    Q_INVOKABLE void pressBegan(int modifiers);
    // The click that ends a press; without a press (assistive technology) it is a plain click
    // on the state as it is.
    Q_INVOKABLE void contentClicked();
    Q_INVOKABLE void checkboxClicked();
    Q_INVOKABLE void optionsClicked();
    // The star, the pin and the eye.
    Q_INVOKABLE void starClicked();
    Q_INVOKABLE void pinClicked();
    Q_INVOKABLE void eyeClicked();
    // A press on Copy or Delete; the click that ends it counts only when the row had been shown
    // for the double-click interval when it began (ItemCardRules::actionButtonTakesClick).
    Q_INVOKABLE void actionPressBegan();
    // Copy writes the item to the clipboard, then closes the row; Delete closes it, then deletes.
    Q_INVOKABLE void copyButtonClicked();
    Q_INVOKABLE void deleteButtonClicked();
    // The eye: hides a revealed item at once; reveals a masked one, asking the device owner
    // first when the settings require it and the item is not unlocked in this opening.
    Q_INVOKABLE void toggleReveal();
    // One entry of the context menu by its action ("copy", "paste", "favorite", "pin", "delete").
    Q_INVOKABLE void triggerMenuEntry(const QString& action);

Q_SIGNALS:
    void inputsChanged();
    void changed();

    // The callbacks of the card, for the list to wire.
    void select();
    void deleteItem();
    void pin();
    void favorite();
    void paste();
    void toggleMultiSelect();
    void shiftSelect();
    void commandSelect();
    void toggleActions();
    void closeActions();

private:
    void emitCallbacks(const std::vector<ItemCardRules::Callback>& callbacks);
    ItemCardRules::PressState takePress();
    bool actionButtonTakesClick();
    void setRevealed(bool value);
    void copyItem();
    // Works out what the item and the settings decide; announces changed().
    void recompute();
    template <typename T>
    void setInput(T& field, T value);

    QPointer<PasteService> m_paste;
    QPointer<PrivacyManager> m_privacy;
    QPointer<SensitiveDisplayPolicy> m_policy;
    ItemCardRules::FileProbe m_files;

    std::optional<ClipboardItem> m_item;
    bool m_isSelected = false;
    InterfaceStyle m_style = InterfaceStyle::comfortable;
    ItemCardRules::StyleMetrics m_metrics;
    ItemCardRules::PressState m_press; // the inputs, as a press would see them now
    std::optional<ItemCardRules::PressState> m_pendingPress;
    ItemCardRules::Presence m_presence;
    bool m_isHovered = false;
    bool m_isRevealed = false;
    Clock m_clock;
    std::optional<std::chrono::milliseconds> m_doubleClickInterval; // none: the desktop's
    std::optional<std::chrono::milliseconds> m_actionsShownAt;
    std::optional<std::chrono::milliseconds> m_actionPressAt;

    bool m_isSensitive = false;
    bool m_shouldMask = false;
    QString m_displayText;
    ItemCardRules::PreviewKind m_previewKind = ItemCardRules::PreviewKind::text;
};

} // namespace pastrelo
