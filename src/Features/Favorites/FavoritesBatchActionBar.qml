import QtQuick
import QtQuick.Controls
import Pastrelo

// The floating bar of the favourites tab's multi-selection: the count, Select all, Copy,
// Delete, Paste and Done. Its texts and enabled states come from FavoritesBatchActionBarModel.
Item {
    id: bar

    required property FavoritesViewModel viewModel
    readonly property FavoritesBatchActionBarModel barModel: barState
    readonly property color foreground: DesignSystem.primaryText
    readonly property color faintFill: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.06)

    height: row.implicitHeight + 16

    FavoritesBatchActionBarModel {
        id: barState
        viewModel: bar.viewModel
    }

    CardShadow {
        anchors.fill: parent
        radius: 12
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.12), radius: 8, x: 0, y: 3 })
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: DesignSystem.panelBackground
        border.width: 0.5
        border.color: Qt.rgba(bar.foreground.r, bar.foreground.g, bar.foreground.b, 0.08)
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Rectangle {
            objectName: "countChip"
            anchors.verticalCenter: parent.verticalCenter
            width: chip.implicitWidth + 16
            height: chip.implicitHeight + 8
            radius: height / 2
            color: bar.faintFill
            Row {
                id: chip
                anchors.centerIn: parent
                spacing: 5
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 11
                    font.weight: Font.DemiBold
                    color: DesignSystem.accent
                }
                Text {
                    objectName: "countText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: barState.countText
                    font.pixelSize: 12 // 11.5, in whole pixels
                    font.weight: Font.DemiBold
                    color: DesignSystem.primaryText
                }
            }
            HoverHandler { id: chipHover }
            ToolTip.visible: chipHover.hovered
            ToolTip.delay: 600
            ToolTip.text: barState.countTooltip
            Accessible.role: Accessible.StaticText
            Accessible.name: barState.countTooltip
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        FavoritesBarButton {
            objectName: "selectAllButton"
            symbol: barState.selectAllSymbol
            symbolSize: 13
            tint: barState.allSelected ? DesignSystem.accent : DesignSystem.primaryText
            fill: bar.faintFill
            tooltip: barState.selectAllTooltip
            accessibleName: barState.selectAllAccessibleName
            accessibleHint: barState.selectAllAccessibleHint
            onClicked: barState.toggleSelectAll()
        }
        FavoritesBarButton {
            objectName: "copyButton"
            symbol: "doc.on.doc"
            tint: DesignSystem.primaryText
            fill: bar.faintFill
            enabled: barState.actionsEnabled
            tooltip: barState.copyTooltip
            accessibleName: barState.copyAccessibleName
            accessibleHint: barState.copyAccessibleHint
            onClicked: barState.copy()
        }
        FavoritesBarButton {
            objectName: "deleteButton"
            symbol: "trash"
            tint: DesignSystem.secondaryText
            fill: bar.faintFill
            enabled: barState.actionsEnabled
            tooltip: barState.deleteTooltip
            accessibleName: barState.deleteAccessibleName
            accessibleHint: barState.deleteAccessibleHint
            onClicked: barState.deleteSelected()
        }
        FavoritesBarButton {
            objectName: "pasteButton"
            symbol: "arrow.right.doc.on.clipboard"
            symbolSize: 11
            label: barState.count > 0 ? barState.countText : ""
            tint: "white"
            fill: barState.count > 0 ? DesignSystem.accent : Qt.rgba(0.56, 0.56, 0.58, 0.4)
            enabled: barState.actionsEnabled
            shadowed: true
            tooltip: barState.pasteTooltip
            accessibleName: barState.pasteAccessibleName
            accessibleHint: barState.pasteAccessibleHint
            onClicked: barState.paste()
        }
        FavoritesBarButton {
            objectName: "doneButton"
            symbol: "xmark"
            symbolSize: 11
            round: true
            tint: DesignSystem.secondaryText
            fill: bar.faintFill
            tooltip: barState.doneTooltip
            accessibleName: barState.doneAccessibleName
            accessibleHint: barState.doneAccessibleHint
            onClicked: barState.done()
        }
    }
}
