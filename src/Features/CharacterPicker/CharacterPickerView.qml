import QtQuick
import QtQuick.Controls
import Pastrelo

// The layout the three picker tabs share: the title with its copy badge, the search row, the
// category pills (only while not searching), a divider and the glyph grid, or the no-results
// view. Each tab gives its model, its row height and its cell.
Item {
    id: view

    required property CharacterPickerModel picker
    // The height of a grid row, without the row spacing.
    property real rowHeight: 38
    // The grid's delegate; it gets the cell roles of picker.cells.
    property Component cell


    function tint(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, colour.a * opacity)
    }

    Column {
        id: header
        objectName: "pickerHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8
        bottomPadding: 8

        Item {
            id: titleRow
            width: parent.width
            height: Math.max(title.implicitHeight, badge.implicitHeight)

            Text {
                id: title
                objectName: "pickerTitle"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: view.picker.title
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: DesignSystem.primaryText
            }

            PickerCopyBadge {
                id: badge
                objectName: "copyBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                shown: view.picker.isBadgeShown
                text: view.picker.badgeText
            }
        }

        PickerSearchField {
            width: parent.width
            picker: view.picker
        }

        // Scrolls sideways when the pills do not fit; 2 points above and below them. It spans
        // the whole tab, so that pills scroll on past the header's padding, and fades out at an
        // edge that has more pills beyond it.
        ListView {
            id: categoryBar
            objectName: "categoryBar"
            x: -header.anchors.leftMargin
            width: view.width
            height: visible ? pillMetrics.height + 8 + 4 : 0
            visible: !view.picker.isSearching
            orientation: ListView.Horizontal
            spacing: 6
            leftMargin: header.anchors.leftMargin
            rightMargin: header.anchors.rightMargin
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: view.picker.categories
            delegate: CategoryPill {
                picker: view.picker
                y: 2
                height: pillMetrics.height + 8
            }

            FontMetrics {
                id: pillMetrics
                font.pixelSize: 11
            }

            // Over the bar itself, not its scrolling content.
            component EdgeFade: Rectangle {
                required property bool leading
                parent: categoryBar
                width: 28
                height: parent.height
                z: 1
                readonly property color background: DesignSystem.panelBackground
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: leading ? background : Qt.rgba(background.r, background.g, background.b, 0) }
                    GradientStop { position: 1; color: leading ? Qt.rgba(background.r, background.g, background.b, 0) : background }
                }
            }
            EdgeFade {
                objectName: "categoryFadeLeading"
                leading: true
                visible: !categoryBar.atXBeginning
            }
            EdgeFade {
                objectName: "categoryFadeTrailing"
                leading: false
                x: categoryBar.width - width
                visible: !categoryBar.atXEnd
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 1
        color: DesignSystem.panelBorder
        opacity: 0.5
    }

    Item {
        id: scrollArea
        objectName: "pickerScrollArea"
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // The columns fit into the width inside the 12-point padding; the grid is centred.
        readonly property real available: Math.max(0, width - 24)
        readonly property int columns: view.picker.columnCount(available)
        readonly property real columnWidth: view.picker.columnWidth(available)
        readonly property real gridWidth: columns * columnWidth + (columns - 1) * view.picker.columnSpacing

        GridView {
            id: grid
            objectName: "grid"
            visible: view.picker.hasResults
            x: Math.round((scrollArea.width - scrollArea.gridWidth) / 2)
            // Each cell carries one spacing after it; the last column's is cut off by no more
            // than the width leaves (a hair extra keeps the column count from rounding down).
            width: scrollArea.columns * cellWidth + 0.5
            height: scrollArea.height
            topMargin: 10
            bottomMargin: 10
            cellWidth: scrollArea.columnWidth + view.picker.columnSpacing
            cellHeight: view.rowHeight + view.picker.rowSpacing
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            // No rows built ahead: Qt builds them asynchronously, and a keystroke that empties
            // the result while one is half-made has the view cancel it by an index the model no
            // longer has ("DelegateModel::cancel: index out range"). A row of glyphs is cheap to
            // make when it scrolls in, and the pool gives back the cells of rows that left.
            cacheBuffer: 0
            // The scaled-up hovered cell may reach over the edge cells' padding, not further.
            clip: false
            model: view.picker.cells
            delegate: view.cell

            // At the scroll area's edge rather than the grid's (placed, not anchored: anchors
            // are read before the new parent is set).
            ScrollBar.vertical: ScrollBar {
                parent: scrollArea
                x: scrollArea.width - width
                y: 0
                height: scrollArea.height
                policy: ScrollBar.AsNeeded
            }

            // A new category fades in, as the pill's own look changes.
            Connections {
                target: view.picker
                function onSelectedCategoryIndexChanged() {
                    grid.positionViewAtBeginning()
                    categoryFade.restart()
                }
                function onSearchQueryChanged() { grid.positionViewAtBeginning() }
            }
            QuickAnimation {
                id: categoryFade
                target: grid
                property: "opacity"
                from: 0.3
                to: 1
            }
        }

        // The wheel scrolls the grid also over the margins beside it.
        WheelHandler {
            target: null
            enabled: grid.visible
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const top = grid.originY - grid.topMargin
                const bottom = Math.max(top, grid.originY + grid.contentHeight + grid.bottomMargin - grid.height)
                grid.contentY = Math.min(bottom, Math.max(top, grid.contentY - event.angleDelta.y / 2))
            }
        }

        Column {
            id: noResults
            objectName: "noResults"
            visible: !view.picker.hasResults
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            spacing: 8

            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: view.picker.noResultsSymbol
                size: 32
                color: DesignSystem.tabInactive
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.picker.noResultsText
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: DesignSystem.secondaryText
            }
        }
    }
}
