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
            // Assistive technology reads hidden items too.
            Accessible.ignored: !visible
            Accessible.name: images.selectButtonAccessibleName
            Accessible.description: images.selectButtonAccessibleHint
            Accessible.onPressAction: images.toggleSelectionMode()
            DesignToolTip {
                shown: selectHover.hovered
                delay: 500
                text: images.selectButtonTooltip
            }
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
                    textFormat: Text.PlainText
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

    // The batch bar is built the first time selection mode comes, not with every opening.
    Loader {
        id: barLoader
        active: false
        Connections {
            target: images
            function onIsSelectionModeChanged() { barLoader.active = true }
        }
        sourceComponent: BatchActionBar {
            id: bar
            objectName: "batchBar"
            // Starts away, so that the first entrance slides in too.
            property bool shown: false
            Component.onCompleted: shown = Qt.binding(() => images.isBatchBarShown)
            model: images.batchBar
            active: shown
            x: 12
            width: view.width - 24
            y: shown ? view.height - height - 10 : view.height + 4
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on y { NumberAnimation { duration: view.selectionSpringDuration; easing: view.selectionSpring } }
            Behavior on opacity { NumberAnimation { duration: view.selectionSpringDuration; easing: view.selectionSpring } }
            onSelectAll: images.selectAll()
            onCopy: images.copySelected()
            onDeleteSelected: images.deleteSelected()
            onPaste: images.pasteSelected()
            onDone: images.leaveSelectionMode()
        }
    }
}
