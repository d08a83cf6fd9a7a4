import QtQuick
import Pastrelo

// The panel's top band: the tab buttons on their track, centred over a full-width divider.
// Nothing in the band but the buttons takes a press, so a press on its free area reaches the
// window, which drags itself from there.
Item {
    id: bar

    required property PanelTabBarModel model

    implicitWidth: track.width + 20
    implicitHeight: strip.height + divider.height

    Item {
        id: strip
        width: parent.width
        height: 12 + track.height + 8

        Rectangle {
            id: track
            objectName: "tabTrack"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: row.width + 6
            height: row.height + 6
            radius: 8
            color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.04)

            Row {
                id: row
                objectName: "tabRow"
                x: 3
                y: 3
                spacing: 3

                Repeater {
                    model: bar.model
                    delegate: PanelTabButton {
                        barModel: bar.model
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: strip.bottom
        width: parent.width
        height: 1
        color: DesignSystem.panelBorder
    }
}
