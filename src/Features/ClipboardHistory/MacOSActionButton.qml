import QtQuick
import QtQuick.Controls
import Pastrelo

// A round action button beside an open card (Copy, Delete): the symbol on a filled circle that
// takes the accent (or the destructive colour) and grows a little while hovered.
Item {
    id: button

    required property string icon
    required property string tooltip
    property bool isDestructive: false
    readonly property bool isHovered: hover.hovered

    signal action()
    // A press began: the card judges the click that follows by when it began.
    signal pressBegan()

    readonly property int springDuration: DesignSystem.springDuration(0.2, 0.7)
    readonly property var springCurve: DesignSystem.spring(0.2, 0.7)

    width: 40
    height: 40

    Item {
        id: label
        anchors.fill: parent
        scale: button.isHovered ? 1.05 : 1.0
        Behavior on scale { NumberAnimation { duration: button.springDuration; easing: button.springCurve } }

        CardShadow {
            anchors.fill: parent
            radius: width / 2
            shadow: button.isHovered ? DesignSystem.cardSelectedShadow : DesignSystem.cardShadow
        }
        Rectangle {
            objectName: "actionButtonFill"
            anchors.fill: parent
            radius: width / 2
            color: !button.isHovered ? DesignSystem.actionButton
                                     : button.isDestructive ? DesignSystem.destructive : DesignSystem.accent
            Behavior on color { ColorAnimation { duration: button.springDuration; easing: button.springCurve } }
        }
        SymbolImage {
            anchors.centerIn: parent
            name: button.icon
            size: 14
            font.weight: Font.Medium
            color: button.isHovered ? "white" : DesignSystem.primaryText
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onPressedChanged: if (pressed) button.pressBegan()
        onTapped: button.action()
    }
    PointingHandModifier {
        anchors.fill: parent
        hovered: hover.hovered
    }

    DesignToolTip {
        shown: hover.hovered
        text: tooltip
    }

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: button.action()
}
