import QtQuick
import QtQuick.Controls
import Pastrelo

// The popup of a DesignToolTip: made by it at the first hover, and drawn from its properties.
ToolTip {
    id: toolTip

    required property Item host
    objectName: "designToolTip"
    parent: host.parent
    visible: toolTip.host.shown && toolTip.host.text.length > 0
    delay: toolTip.host.delay
    text: toolTip.host.text
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    margins: 6
    // Clear of its control, also of one that grows while hovered.
    y: -implicitHeight - 6
    width: Math.min(implicitWidth, 280)

    readonly property color ink: toolTip.host.dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)

    contentItem: Text {
        objectName: "designToolTipText"
        text: toolTip.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: toolTip.ink
        wrapMode: Text.Wrap
    }
    background: Item {
        implicitWidth: 24
        implicitHeight: 20
        CardShadow {
            anchors.fill: parent
            radius: 5
            shadow: ({ color: Qt.rgba(0, 0, 0, toolTip.host.dark ? 0.3 : 0.12), radius: 4, x: 0, y: 1 })
        }
        Rectangle {
            objectName: "designToolTipBackground"
            anchors.fill: parent
            radius: 5
            color: toolTip.host.dark ? Qt.rgba(0.19, 0.19, 0.2, 0.98) : Qt.rgba(0.98, 0.98, 0.98, 0.98)
            border.width: 0.5
            border.color: toolTip.host.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
        }
    }
    // No fade of the style's own: it shows at the delay and goes at once.
    enter: null
    exit: null
}
