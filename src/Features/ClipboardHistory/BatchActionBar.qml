import QtQuick
import QtQuick.Controls
import Pastrelo

// The floating bar of a multi-selection: count chip, then select-all, Copy, Delete, Paste and
// Done at the trailing edge. Its texts and enabled states come from a BatchActionBarModel, so a
// tab reuses it with texts of its own; every action is a signal. Return pastes while the bar
// is active and something is selected.
Item {
    id: bar

    required property BatchActionBarModel model
    // False while the bar is leaving: Return and clicks no longer reach it.
    property bool active: true

    signal selectAll()
    signal copy()
    signal deleteSelected()
    signal paste()
    signal done()

    readonly property color primary: DesignSystem.primaryText
    readonly property color primaryFill: Qt.rgba(primary.r, primary.g, primary.b, 0.06)

    implicitHeight: row.implicitHeight + 16
    height: implicitHeight

    // Bound to notifying properties: a call into the model would not be looked at again when
    // the selection changes.
    Shortcut {
        sequence: "Return"
        enabled: bar.active && bar.model.hasSelection
        onActivated: bar.paste()
    }

    CardShadow {
        anchors.fill: parent
        radius: 12
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.12), radius: 8, x: 0, y: 3 })
    }
    Rectangle {
        objectName: "batchBarBackground"
        anchors.fill: parent
        radius: 12
        // The panel's material, a little lighter in light mode and darker in dark mode.
        color: DesignSystem.isDark ? Qt.rgba(0.16, 0.16, 0.17, 0.97) : Qt.rgba(0.99, 0.99, 0.99, 0.97)
        border.width: 0.5
        border.color: Qt.rgba(bar.primary.r, bar.primary.g, bar.primary.b, 0.08)
    }
    // Clicks between the buttons stay on the bar instead of reaching the cards below.
    TapHandler {}

    component BarButton: Item {
        id: button
        property string tooltip
        property string accessibleName
        property string accessibleHint
        property bool enabledState: true
        signal action()
        default property alias content: holder.data

        implicitWidth: 28
        implicitHeight: 28
        opacity: enabledState ? 1 : 0.4

        Item { id: holder; anchors.fill: parent }
        HoverHandler { id: hover }
        TapHandler {
            enabled: button.enabledState && bar.active
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: button.action()
        }
        PointingHandModifier { anchors.fill: parent; hovered: hover.hovered && bar.active }
        DesignToolTip {
            shown: hover.hovered && bar.active
            text: tooltip
        }

        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.description: accessibleHint
        // Assistive technology lists hidden items too: nothing of a bar that has left or is not shown.
        Accessible.ignored: !bar.active || !bar.visible
        Accessible.onPressAction: if (button.enabledState && bar.active) button.action()
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        Item {
            id: chip
            objectName: "batchCountChip"
            width: chipRow.implicitWidth + 16
            height: chipRow.implicitHeight + 8
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { anchors.fill: parent; radius: height / 2; color: bar.primaryFill }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 5
                SymbolImage {
                    name: "checkmark.circle.fill"
                    size: 11
                    font.weight: Font.DemiBold
                    color: DesignSystem.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "batchCountText"
                    text: bar.model.countText
                    textFormat: Text.PlainText
                    font.pixelSize: 12 // 11.5 in the design; pixel sizes are whole
                    font.weight: Font.DemiBold
                    color: DesignSystem.primaryText
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
            }
            HoverHandler { id: chipHover }
            DesignToolTip {
                shown: chipHover.hovered
                text: bar.model.countLabel
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.model.countLabel
            Accessible.ignored: !bar.active || !bar.visible
        }

        // The flexible spacer: the buttons keep to the trailing edge.
        Item {
            width: Math.max(0, row.width - chip.width - buttons.width - 2 * row.spacing)
            height: 1
        }

        Row {
            id: buttons
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter

            BarButton {
                objectName: "batchSelectAll"
                tooltip: bar.model.selectAllTooltip
                accessibleName: bar.model.selectAllLabel
                accessibleHint: bar.model.selectAllHint
                onAction: bar.selectAll()
                Rectangle { anchors.fill: parent; radius: 6; color: bar.primaryFill }
                SymbolImage {
                    anchors.centerIn: parent
                    name: bar.model.selectAllSymbol
                    size: 13
                    font.weight: Font.Medium
                    color: bar.model.allSelected ? DesignSystem.accent : DesignSystem.primaryText
                }
            }
            BarButton {
                objectName: "batchCopy"
                tooltip: bar.model.copyTooltip
                accessibleName: bar.model.copyLabel
                accessibleHint: bar.model.copyHint
                enabledState: bar.model.hasSelection
                onAction: bar.copy()
                Rectangle { anchors.fill: parent; radius: 6; color: bar.primaryFill }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "doc.on.doc"
                    size: 12
                    font.weight: Font.Medium
                    color: DesignSystem.primaryText
                }
            }
            BarButton {
                objectName: "batchDelete"
                tooltip: bar.model.deleteTooltip
                accessibleName: bar.model.deleteLabel
                accessibleHint: bar.model.deleteHint
                enabledState: bar.model.hasSelection
                onAction: bar.deleteSelected()
                Rectangle { anchors.fill: parent; radius: 6; color: bar.primaryFill }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "trash"
                    size: 12
                    font.weight: Font.Medium
                    color: DesignSystem.secondaryText
                }
            }
            BarButton {
                id: pasteButton
                objectName: "batchPaste"
                implicitWidth: pasteRow.implicitWidth + 20
                tooltip: bar.model.pasteTooltip
                accessibleName: bar.model.pasteLabel
                accessibleHint: bar.model.pasteHint
                enabledState: bar.model.hasSelection
                onAction: bar.paste()
                CardShadow { anchors.fill: parent; radius: 6 }
                Rectangle {
                    objectName: "batchPasteFill"
                    anchors.fill: parent
                    radius: 6
                    color: bar.model.hasSelection ? DesignSystem.accent : Qt.rgba(0.56, 0.56, 0.58, 0.4)
                }
                Row {
                    id: pasteRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolImage {
                        name: "arrow.right.doc.on.clipboard"
                        size: 11
                        font.weight: Font.DemiBold
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: bar.model.hasSelection
                        text: bar.model.countText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                    }
                }
            }
            BarButton {
                objectName: "batchDone"
                implicitWidth: 26
                implicitHeight: 26
                anchors.verticalCenter: parent.verticalCenter
                tooltip: bar.model.doneTooltip
                accessibleName: bar.model.doneLabel
                accessibleHint: bar.model.doneHint
                onAction: bar.done()
                Rectangle { anchors.fill: parent; radius: width / 2; color: bar.primaryFill }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 11
                    font.weight: Font.Bold
                    color: DesignSystem.secondaryText
                }
            }
        }
    }
}
