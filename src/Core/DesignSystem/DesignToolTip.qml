import QtQuick
import QtQuick.Controls
import Pastrelo

// The program's one tooltip, in place of the style's yellow box: a small rounded card over its
// control, light or dark. Put it inside the control and bind `shown` to its hover. The popup is
// made at the first hover only, so the many buttons of a list cost nothing until then.
Item {
    id: tip

    property string text
    property bool shown: false
    property int delay: 600
    // The appearance it is drawn in: the panel's, unless its window draws in another.
    property bool dark: DesignSystem.isDark
    readonly property bool isOpen: popup !== null && popup.visible

    property ToolTip popup: null
    onShownChanged: if (shown && text.length > 0 && popup === null) popup = bubble.createObject(tip)

    Component {
        id: bubble

        ToolTip {
            id: toolTip
            objectName: "designToolTip"
            parent: tip.parent
            visible: tip.shown && tip.text.length > 0
            delay: tip.delay
            text: tip.text
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            margins: 6
            width: Math.min(implicitWidth, 280)

            readonly property color ink: tip.dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)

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
                    shadow: ({ color: Qt.rgba(0, 0, 0, tip.dark ? 0.3 : 0.12), radius: 4, x: 0, y: 1 })
                }
                Rectangle {
                    objectName: "designToolTipBackground"
                    anchors.fill: parent
                    radius: 5
                    color: tip.dark ? Qt.rgba(0.19, 0.19, 0.2, 0.98) : Qt.rgba(0.98, 0.98, 0.98, 0.98)
                    border.width: 0.5
                    border.color: tip.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
                }
            }
            // No fade of the style's own: it shows at the delay and goes at once.
            enter: null
            exit: null
        }
    }
}
