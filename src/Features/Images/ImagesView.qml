import QtQuick
import QtQuick.Controls
import Pastrelo

// The images tab: header with count and Select/Done, search, the grid of copied images and,
// while selecting, the batch bar. Rules are in ImagesViewModel.
FocusScope {
    id: view

    required property QtObject store
    readonly property ImagesViewModel viewModel: images
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    readonly property var selectionSpring: DesignSystem.spring(0.3, 0.8)
    readonly property int selectionSpringDuration: DesignSystem.springDuration(0.3, 0.8)

    focus: true
    Keys.onEscapePressed: images.leaveSelectionMode()
    Keys.onReturnPressed: (event) => { if (images.isBatchBarShown) images.pasteSelected(); else event.accepted = false }
    Keys.onEnterPressed: (event) => { if (images.isBatchBarShown) images.pasteSelected(); else event.accepted = false }

    ImagesViewModel {
        id: images
        store: view.store
    }

    MediaTabHeader {
        id: header
        width: parent.width
        tab: images
        title: "Images"
        placeholder: "Search image source..."

        Rectangle {
            id: selectButton
            objectName: "selectButton"
            visible: images.totalCount > 0
            width: selectRow.implicitWidth + 16
            height: selectRow.implicitHeight + 8
            radius: 6
            color: images.isSelectionMode || selectHover.hovered ? DesignSystem.cardHover : DesignSystem.cardBackground
            border.width: 1
            border.color: images.isSelectionMode ? view.tint(DesignSystem.accent, 0.35)
                                                 : view.tint(DesignSystem.primaryText, selectHover.hovered ? 0.18 : 0.08)
            Accessible.role: Accessible.Button
            Accessible.name: images.selectButtonAccessibleName
            Accessible.description: images.selectButtonAccessibleHint
            Accessible.onPressAction: images.toggleSelectionMode()
            ToolTip.visible: selectHover.hovered
            ToolTip.text: images.selectButtonTooltip
            ToolTip.delay: 500
            Row {
                id: selectRow
                anchors.centerIn: parent
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: images.selectButtonSymbol
                    size: 10
                    color: images.isSelectionMode ? DesignSystem.accent : DesignSystem.secondaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: images.selectButtonText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: DesignSystem.primaryText
                }
            }
            HoverHandler { id: selectHover }
            PointingHandModifier { anchors.fill: parent; hovered: selectHover.hovered }
            MouseArea { anchors.fill: parent; onClicked: images.toggleSelectionMode() }
        }
    }

    Rectangle {
        id: divider
        y: header.height
        x: 12
        width: parent.width - 24
        height: 1
        color: DesignSystem.panelBorder
        opacity: 0.5
    }

    Item {
        id: content
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        MediaEmptyState {
            objectName: "emptyState"
            anchors.centerIn: parent
            visible: images.content === "empty"
            symbol: "photo.on.rectangle.angled"
            symbolSize: 38
            title: "No copied images yet"
            line: "Screenshots and images copied from\nwebpages or apps will appear here."
        }
        MediaEmptyState {
            objectName: "noResultsState"
            anchors.centerIn: parent
            visible: images.content === "noResults"
            symbol: "magnifyingglass"
            symbolSize: 36
            title: "No matching images"
            line: "Try another search term."
        }
        MediaGrid {
            id: grid
            objectName: "mediaGrid"
            anchors.fill: parent
            visible: images.content === "grid"
            tab: images
            isSelectionMode: images.isSelectionMode
            bottomPadding: images.gridBottomPadding
            onTileClicked: (itemId, modifiers) => { view.forceActiveFocus(); images.click(itemId, modifiers) }
        }
    }

    // The batch bar.
    Rectangle {
        id: bar
        objectName: "batchBar"
        readonly property bool shown: images.isBatchBarShown
        x: 12
        width: parent.width - 24
        height: barRow.implicitHeight + 16
        y: shown ? parent.height - height - 10 : parent.height + 4
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: view.selectionSpringDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: view.selectionSpring } }
        Behavior on opacity { NumberAnimation { duration: view.selectionSpringDuration } }
        radius: 12
        color: DesignSystem.panelBackground
        border.width: 0.5
        border.color: view.tint(DesignSystem.primaryText, 0.08)

        Row {
            id: barRow
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 12
            spacing: 8
            Rectangle {
                objectName: "selectedCount"
                anchors.verticalCenter: parent.verticalCenter
                width: countRow.implicitWidth + 16
                height: countRow.implicitHeight + 8
                radius: height / 2
                color: view.tint(DesignSystem.primaryText, 0.06)
                Accessible.role: Accessible.StaticText
                Accessible.name: images.countAccessibleName
                Row {
                    id: countRow
                    anchors.centerIn: parent
                    spacing: 5
                    SymbolImage { name: "checkmark.circle.fill"; size: 11; color: DesignSystem.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: images.countText; font.pointSize: 11.5 * 0.75; font.weight: Font.DemiBold; color: DesignSystem.primaryText; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 12
            spacing: 8
            Repeater {
                model: [
                    { name: "selectAllButton", symbol: images.selectAllSymbol, colour: images.allSelected ? DesignSystem.accent : DesignSystem.primaryText,
                      tip: images.selectAllTooltip, label: images.selectAllAccessibleName, hint: "Toggles selection for all images", enabled: true, act: "all" },
                    { name: "copyButton", symbol: "doc.on.doc", colour: DesignSystem.primaryText, tip: "Copy selected images to clipboard",
                      label: images.copyAccessibleName, hint: "Copies selected images to clipboard", enabled: images.canActOnSelection, act: "copy" },
                    { name: "deleteButton", symbol: "trash", colour: DesignSystem.secondaryText, tip: "Delete selected images",
                      label: images.deleteAccessibleName, hint: "Permanently deletes selected images", enabled: images.canActOnSelection, act: "delete" },
                ]
                delegate: Rectangle {
                    id: square
                    required property var modelData
                    objectName: modelData.name
                    width: 28; height: 28; radius: 6
                    anchors.verticalCenter: parent.verticalCenter
                    color: view.tint(DesignSystem.primaryText, 0.06)
                    opacity: modelData.enabled ? 1 : 0.4
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.description: modelData.hint
                    Accessible.onPressAction: if (modelData.enabled) view.act(modelData.act)
                    ToolTip.visible: squareHover.hovered
                    ToolTip.text: modelData.tip
                    ToolTip.delay: 500
                    SymbolImage { anchors.centerIn: parent; name: square.modelData.symbol; size: 12; color: square.modelData.colour }
                    HoverHandler { id: squareHover }
                    PointingHandModifier { anchors.fill: parent; hovered: squareHover.hovered }
                    MouseArea { anchors.fill: parent; enabled: square.modelData.enabled; onClicked: view.act(square.modelData.act) }
                }
            }
            Rectangle {
                objectName: "pasteButton"
                anchors.verticalCenter: parent.verticalCenter
                width: pasteRow.implicitWidth + 20
                height: 28
                radius: 6
                color: images.canActOnSelection ? DesignSystem.accent : Qt.rgba(0.5, 0.5, 0.5, 0.4)
                opacity: images.canActOnSelection ? 1 : 0.4
                Accessible.role: Accessible.Button
                Accessible.name: images.pasteAccessibleName
                Accessible.description: "Inserts selected images into active app"
                Accessible.onPressAction: images.pasteSelected()
                ToolTip.visible: pasteHover.hovered
                ToolTip.text: "Paste all selected images (Return)"
                ToolTip.delay: 500
                Row {
                    id: pasteRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolImage { name: "arrow.right.doc.on.clipboard"; size: 11; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { visible: images.canActOnSelection; text: images.countText; font.pixelSize: 11; font.weight: Font.DemiBold; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                }
                HoverHandler { id: pasteHover }
                PointingHandModifier { anchors.fill: parent; hovered: pasteHover.hovered }
                MouseArea { anchors.fill: parent; enabled: images.canActOnSelection; onClicked: images.pasteSelected() }
            }
            Rectangle {
                objectName: "doneButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 26; height: 26; radius: 13
                color: view.tint(DesignSystem.primaryText, 0.06)
                Accessible.role: Accessible.Button
                Accessible.name: "Done, exit selection mode"
                Accessible.description: "Clears selection and closes action bar"
                Accessible.onPressAction: images.leaveSelectionMode()
                ToolTip.visible: doneHover.hovered
                ToolTip.text: "Done / Exit Selection Mode (Esc)"
                ToolTip.delay: 500
                SymbolImage { anchors.centerIn: parent; name: "xmark"; size: 11; font.weight: Font.Bold; color: DesignSystem.secondaryText }
                HoverHandler { id: doneHover }
                PointingHandModifier { anchors.fill: parent; hovered: doneHover.hovered }
                MouseArea { anchors.fill: parent; onClicked: images.leaveSelectionMode() }
            }
        }
    }

    function act(name) {
        if (name === "all") images.selectAll()
        else if (name === "copy") images.copySelected()
        else if (name === "delete") images.deleteSelected()
    }
}
