import QtQuick
import QtQuick.Controls
import Pastrelo

// One tab of the strip: its symbol on the selected chip, the hover fill or nothing.
AbstractButton {
    id: button

    required property PanelTabBarModel barModel
    required property int tab
    required property string key
    required property string symbolName
    required property string toolTip
    required property string accessibleName
    required property string accessibleDescription
    required property bool isSelected
    required property bool isHovered

    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    objectName: "tab_" + key
    width: 40
    height: 30
    hoverEnabled: true
    padding: 0
    // Reached with Tab (and then drawn), never taken by a click: a click must leave the
    // keyboard in the tab's search field.
    focusPolicy: Qt.TabFocus

    onClicked: barModel.select(tab)
    onHoveredChanged: barModel.hoverChanged(tab, hovered)

    background: Item {
        Rectangle {
            id: hoverFill
            anchors.fill: parent
            radius: 6
            color: DesignSystem.cardHover
            opacity: button.isHovered && !button.isSelected ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: button.easeInOut }
            }
        }
        Item {
            id: chip
            anchors.fill: parent
            opacity: button.isSelected ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                QuickAnimation {}
            }
            CardShadow {
                anchors.fill: parent
                shadow: DesignSystem.cardShadow
                radius: 6
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: DesignSystem.selectedTabBackground
            }
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            radius: 6
            color: "transparent"
            border.width: 2
            border.color: DesignSystem.accent
            visible: button.visualFocus
        }
    }

    contentItem: SymbolImage {
        name: button.symbolName
        size: 15
        font.weight: button.isSelected ? Font.DemiBold : Font.Medium
        color: button.isSelected || button.isHovered ? DesignSystem.primaryText : DesignSystem.tabInactive
    }

    PointingHandModifier {
        anchors.fill: parent
        hovered: button.hovered
    }

    DesignToolTip {
        shown: hovered
        text: toolTip
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: button.clicked()
}
