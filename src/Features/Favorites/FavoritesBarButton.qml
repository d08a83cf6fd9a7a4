import QtQuick
import QtQuick.Controls
import Pastrelo

// One button of the favourites batch bar: a symbol (and optionally a label) on a small filled
// shape; dimmed to 40 % while disabled.
Item {
    id: button

    required property string symbol
    required property color tint
    required property color fill
    required property string tooltip
    required property string accessibleName
    required property string accessibleHint
    property real symbolSize: 12
    property string label: ""
    property bool round: false
    property bool shadowed: false

    signal clicked()

    readonly property bool hovered: hover.hovered

    width: round ? 26 : (label === "" && !shadowed ? 28 : content.implicitWidth + 20)
    height: round ? 26 : 28
    opacity: enabled ? 1 : 0.4

    CardShadow {
        visible: button.shadowed
        anchors.fill: parent
        radius: 6
        shadow: DesignSystem.cardShadow
    }
    Rectangle {
        anchors.fill: parent
        radius: button.round ? width / 2 : 6
        color: button.fill
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: button.symbolSize
            font.weight: button.round ? Font.Bold : (button.shadowed ? Font.DemiBold : Font.Medium)
            color: button.tint
        }
        Text {
            visible: button.label !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: button.tint
        }
    }

    HoverHandler { id: hover; enabled: true }
    TapHandler {
        enabled: button.enabled
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: button.clicked()
    }
    PointingHandModifier { anchors.fill: parent; hovered: hover.hovered && button.enabled }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: tooltip
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleHint
    Accessible.onPressAction: if (button.enabled) button.clicked()
}
