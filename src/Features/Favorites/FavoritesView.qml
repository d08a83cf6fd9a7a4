import QtQuick
import QtQuick.Controls
import Pastrelo

// The favourites tab: a header with the count and Select/Done, the starred cards in a
// virtualised list (or the empty state), and the batch bar while anything is being selected.
// Made each time the tab is selected and destroyed when it is left, so its state goes with it.
Item {
    id: view

    required property QtObject store
    readonly property FavoritesViewModel viewModel: vm

    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    focus: true

    FavoritesViewModel {
        id: vm
        store: view.store
    }

    // The panel calls it when another tab is chosen, while this view still fades out.
    function disappeared() { vm.viewDisappeared() }

    Keys.onEscapePressed: (event) => { event.accepted = vm.escapePressed() }
    Keys.onReturnPressed: (event) => { event.accepted = vm.returnPressed() }
    Keys.onEnterPressed: (event) => { event.accepted = vm.returnPressed() }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Item {
            id: header
            objectName: "favoritesHeader"
            width: parent.width
            height: 12 + Math.max(titleRow.height, selectButton.height) + 10

            Row {
                id: titleRow
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                spacing: 6

                Text {
                    objectName: "favoritesTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.title
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: DesignSystem.primaryText
                }
                Rectangle {
                    objectName: "countBadge"
                    visible: vm.favoritesCount > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 12
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.06)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: vm.countBadgeText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: DesignSystem.secondaryText
                    }
                }
            }

            Item {
                id: selectButton
                objectName: "selectButton"
                visible: vm.favoritesCount > 0
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                width: selectLabel.implicitWidth + 16
                height: selectLabel.implicitHeight + 8

                readonly property bool hovered: selectHover.hovered
                readonly property color foreground: DesignSystem.primaryText

                CardShadow { anchors.fill: parent; radius: 6; shadow: DesignSystem.cardShadow }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: vm.isSelectionMode || selectButton.hovered ? DesignSystem.cardHover : DesignSystem.cardBackground
                    border.width: 1
                    border.color: vm.isSelectionMode
                                  ? Qt.rgba(DesignSystem.accent.r, DesignSystem.accent.g, DesignSystem.accent.b, 0.35)
                                  : Qt.rgba(selectButton.foreground.r, selectButton.foreground.g, selectButton.foreground.b,
                                            selectButton.hovered ? 0.18 : 0.08)
                }
                Row {
                    id: selectLabel
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: vm.selectButtonSymbol
                        size: 10
                        font.weight: Font.DemiBold
                        color: vm.isSelectionMode ? DesignSystem.accent : DesignSystem.secondaryText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: vm.selectButtonText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: DesignSystem.primaryText
                    }
                }

                HoverHandler { id: selectHover; onHoveredChanged: vm.isSelectHovered = hovered }
                TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: vm.toggleSelectionMode() }
                PointingHandModifier { anchors.fill: parent; hovered: selectHover.hovered }
                DesignToolTip {
                    shown: selectHover.hovered
                    text: vm.selectButtonTooltip
                }
                Accessible.role: Accessible.Button
                // Assistive technology reads hidden items too.
                Accessible.ignored: !visible
                Accessible.name: vm.selectButtonAccessibleName
                Accessible.description: vm.selectButtonAccessibleHint
                Accessible.onPressAction: vm.toggleSelectionMode()
            }
        }

        Rectangle {
            x: 12
            width: parent.width - 24
            height: 1
            color: DesignSystem.panelBorder
            opacity: 0.5
        }
    }

    Item {
        id: content
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Column {
            objectName: "emptyState"
            visible: vm.showsEmptyState
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 12

            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "star"
                size: 36
                color: DesignSystem.tabInactive
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: vm.emptyTitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: DesignSystem.primaryText
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: vm.emptyMessage
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: DesignSystem.secondaryText
                lineHeight: 1.1
            }
        }

        ListView {
            id: list
            objectName: "favoritesList"
            visible: vm.favoritesCount > 0
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            topMargin: 8
            bottomMargin: 8 + (vm.isBarShown ? 58 : 0)
            spacing: 8
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: view.viewModel.favorites
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Behavior on bottomMargin { NumberAnimation { duration: DesignSystem.springDuration(0.3, 0.8); easing: DesignSystem.spring(0.3, 0.8) } }

            displaced: Transition {
                NumberAnimation { properties: "y"; duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: view.easeInOut }
            }
            add: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: view.easeInOut }
            }

            // A tap between or beside the cards closes an open action row; the cards close it
            // themselves when clicked (the card decides from the state at its press).
            MouseArea {
                parent: list.contentItem
                z: -1
                y: list.originY - list.topMargin
                width: list.width
                height: Math.max(list.height, list.contentHeight + list.topMargin + list.bottomMargin)
                onClicked: vm.closeActionItem()
            }

            delegate: ClipboardItemRow {
                id: card
                required property int index
                objectName: "favoriteCard" + index
                width: ListView.view.width
                style: vm.interfaceStyle
                isSelectionMode: vm.isSelectionMode
                anyActionsExpanded: vm.activeActionItemID !== ""

                onSelect: vm.select(rowModel.itemId)
                onToggleMultiSelect: vm.toggleMultiSelect(rowModel.itemId)
                onCommandSelect: vm.toggleMultiSelect(rowModel.itemId)
                onShiftSelect: vm.selectRange(rowModel.itemId)
                onToggleActions: vm.toggleActionItem(rowModel.itemId)
                onCloseActions: vm.closeActionItem()
                onPin: vm.togglePin(rowModel.itemId)
                onFavorite: vm.toggleFavorite(rowModel.itemId)
                onDeleteItem: vm.deleteItem(rowModel.itemId)
                onPaste: vm.paste(rowModel.itemId)
            }
        }

    }

    BatchActionBar {
        id: bar
        objectName: "favoritesBatchBar"
        model: vm.batchBar
        active: vm.isBarShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        y: parent.height - height - 10 + (1 - shown) * (height + 10)
        z: 2

        property real shown: vm.isBarShown ? 1 : 0
        opacity: shown
        visible: shown > 0
        Behavior on shown { NumberAnimation { duration: DesignSystem.springDuration(0.3, 0.8); easing: DesignSystem.spring(0.3, 0.8) } }

        onSelectAll: vm.selectAll()
        onCopy: vm.copySelected()
        onDeleteSelected: vm.deleteSelected()
        onPaste: vm.pasteSelected()
        onDone: vm.done()
    }
}
