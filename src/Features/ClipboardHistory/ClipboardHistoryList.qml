import QtQuick
import QtQuick.Controls
import Pastrelo

// The history's cards, pinned section first, in a virtualised list that reuses its cards.
// Every card callback goes to the view model; a click anywhere in the list closes an open
// action row.
ListView {
    id: list

    required property ClipboardHistoryViewState viewState
    readonly property ClipboardHistoryViewModel viewModel: viewState.viewModel
    readonly property int pinnedCount: model ? model.pinnedCount : 0
    readonly property bool anyActionsExpanded: viewModel.activeActionItemID !== ""
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    model: viewModel.displayedItems
    reuseItems: true
    spacing: 8
    leftMargin: 10
    rightMargin: 10
    topMargin: 8
    bottomMargin: 8 + viewState.listBottomPadding
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    // Cards coming and going animate; a search's results do not.
    property bool animatesChanges: true

    // A new search shows its results at once and from the top; the cards stay and show other
    // items. Its rows are taken in here, without the transitions: a card fading out when the
    // next keystroke came stayed drawn.
    Connections {
        target: list.viewModel
        function onSearchQueryChanged() {
            list.animatesChanges = false
            list.forceLayout()
            list.animatesChanges = true
            if (!list.atYBeginning)
                list.positionViewAtBeginning()
        }
    }

    // Recognised alongside the cards' own handlers.
    TapHandler {
        gesturePolicy: TapHandler.DragThreshold
        onTapped: list.viewModel.closeActionItem()
    }

    // The sections stay on; without pinned cards their captions take no room. Switching them on
    // and off with the pinned count made the list re-read its sections with cards in its reuse
    // pool, which crashed it at the first pin of a row it had not drawn.
    section.property: "isPinned"
    section.criteria: ViewSection.FullString
    section.delegate: Item {
        id: sectionItem
        // The list renames a reused section item through its context, not through a required
        // property: a search that gives the first card another item must reach the caption.
        readonly property bool pinned: section === "true"
        // Without pinned cards the rest has no caption. The list sets its section items
        // visible itself, so the contents carry the visibility.
        readonly property bool shown: pinned || list.pinnedCount > 0
        width: ListView.view.width - list.leftMargin - list.rightMargin
        height: shown ? (pinned ? 0 : 9) + caption.height + 8 : 0

        Item {
            anchors.fill: parent
            visible: sectionItem.shown

            // Between the pinned cards and the rest.
            Rectangle {
                visible: !sectionItem.pinned
                x: 2
                width: parent.width - 4
                height: 1
                color: DesignSystem.primaryText
                opacity: 0.1
            }
            Text {
                id: caption
                objectName: sectionItem.pinned ? "sectionPinned" : "sectionRecent"
                y: sectionItem.pinned ? 0 : 9
                leftPadding: 4
                topPadding: 4
                text: sectionItem.pinned ? "PINNED" : "RECENT"
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: DesignSystem.secondaryText
            }
        }
    }
    // With pinned cards only, their divider still closes the section.
    footer: Item {
        width: ListView.view.width - list.leftMargin - list.rightMargin
        readonly property bool shown: list.pinnedCount > 0 && list.count === list.pinnedCount
        height: shown ? 9 : 0
        Rectangle {
            visible: parent.shown
            y: 8
            x: 2
            width: parent.width - 4
            height: 1
            color: DesignSystem.primaryText
            opacity: 0.1
        }
    }

    delegate: ClipboardItemRow {
        id: card
        required property int index
        readonly property string itemId: list.viewState.idOf(item)

        objectName: "historyCard_" + index
        width: ListView.view.width - list.leftMargin - list.rightMargin
        isSelected: false
        style: list.viewState.interfaceStyle
        isSelectionMode: list.viewModel.isSelectionMode
        anyActionsExpanded: list.anyActionsExpanded

        onSelect: list.viewState.cardClicked(itemId)
        onDeleteItem: list.viewModel.deleteItem(itemId)
        onPin: list.viewModel.togglePin(itemId)
        onFavorite: list.viewModel.toggleFavorite(itemId)
        onPaste: list.viewModel.paste(itemId)
        onToggleMultiSelect: list.viewModel.toggleSelection(itemId)
        onShiftSelect: list.viewModel.selectRange(itemId)
        onCommandSelect: list.viewModel.toggleSelection(itemId)
        onToggleActions: list.viewModel.toggleActionItem(itemId)
        onCloseActions: list.viewModel.closeActionItem()
    }

    // Cards coming, going and moving between sections, over the removal timing.
    add: Transition {
        enabled: list.animatesChanges
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: list.viewModel.removalDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: list.easeInOut }
    }
    remove: Transition {
        enabled: list.animatesChanges
        NumberAnimation { property: "opacity"; to: 0; duration: list.viewModel.removalDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: list.easeInOut }
    }
    displaced: Transition {
        enabled: list.animatesChanges
        NumberAnimation { properties: "x,y"; duration: list.viewModel.removalDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: list.easeInOut }
        // A card caught half-faded by an interrupted transition ends fully drawn.
        NumberAnimation { property: "opacity"; to: 1; duration: list.viewModel.removalDuration }
    }
    move: Transition {
        enabled: list.animatesChanges
        NumberAnimation { properties: "x,y"; duration: list.viewModel.removalDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: list.easeInOut }
    }
}
