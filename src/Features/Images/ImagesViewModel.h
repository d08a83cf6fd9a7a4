#pragma once

#include "MediaGridTabModel.h"

#include "Features/ClipboardHistory/BatchActionBarModel.h"
#include "Features/ClipboardHistory/ListSelection.h"
#include "Platform/NotificationCenter.h"

namespace pastrelo {

// The images tab: the copied still images as a grid, a click that pastes, and a
// multi-selection (Shift ranges over the grid as shown, Ctrl toggles, as does any click in
// selection mode or while something is selected) that the batch bar copies, pastes or deletes.
// The bar shows the shared bar's model with the images' texts. Escape and each opening of the panel clear
// the selection. Main thread only.
class ImagesViewModel : public MediaGridTabModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode NOTIFY isSelectionModeChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool isBatchBarShown READ isBatchBarShown NOTIFY isSelectionModeChanged)
    Q_PROPERTY(bool canActOnSelection READ canActOnSelection NOTIFY selectionChanged)
    Q_PROPERTY(int gridBottomPadding READ gridBottomPadding NOTIFY isSelectionModeChanged)
    // The header's Select/Done button.
    Q_PROPERTY(QString selectButtonText READ selectButtonText NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonSymbol READ selectButtonSymbol NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonTooltip READ selectButtonTooltip NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonAccessibleName READ selectButtonAccessibleName NOTIFY isSelectionModeChanged)
    Q_PROPERTY(QString selectButtonAccessibleHint READ selectButtonAccessibleHint NOTIFY isSelectionModeChanged)
    // The batch bar's count, texts and enabled states.
    Q_PROPERTY(pastrelo::BatchActionBarModel* batchBar READ batchBar CONSTANT)

public:
    static constexpr int gridPadding = 10;
    static constexpr int barClearance = 58;

    explicit ImagesViewModel(QObject* parent = nullptr);
    explicit ImagesViewModel(ClipboardStore* store, Environment environment = {}, QObject* parent = nullptr);
    ~ImagesViewModel() override;

    bool isSelectionMode() const override { return selection().isSelectionMode(); }
    bool isSelected(const QUuid& id) const override { return selection().contains(id); }
    const MultiSelection& selection() const { return m_selection.state(); }
    int selectedCount() const { return static_cast<int>(selection().count()); }
    bool allSelected() const;
    bool isBatchBarShown() const { return isSelectionMode() || selectedCount() > 0; }
    bool canActOnSelection() const { return selectedCount() > 0; }
    int gridBottomPadding() const { return gridPadding + (isBatchBarShown() ? barClearance : 0); }

    QString selectButtonText() const;
    QString selectButtonSymbol() const;
    QString selectButtonTooltip() const;
    QString selectButtonAccessibleName() const;
    QString selectButtonAccessibleHint() const;
    BatchActionBarModel* batchBar() const { return m_batchBar; }

    // A click on a card, by the modifiers held (Ctrl stands for Command).
    void click(const QUuid& id, Qt::KeyboardModifiers modifiers);
    void toggleMultiSelect(const QUuid& id);
    void selectRange(const QUuid& target);
    // The selected images in history order, whatever the search shows.
    QList<ClipboardItem> selectedImages() const;

    Q_INVOKABLE void click(const QString& id, int modifiers);
    // The header's Select/Done button.
    Q_INVOKABLE void toggleSelectionMode();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void pasteSelected();
    Q_INVOKABLE void deleteSelected();
    // Done, Escape and the panel's opening: nothing selected, selection mode off.
    Q_INVOKABLE void leaveSelectionMode();

Q_SIGNALS:
    void isSelectionModeChanged();
    void selectionChanged();

private:
    void publish(MultiSelection::Changes changes, const QList<QUuid>& touched);

    ListSelection m_selection;
    BatchActionBarModel* m_batchBar = nullptr;
    NotificationCenter::Token m_windowWillOpen{};
};

} // namespace pastrelo
