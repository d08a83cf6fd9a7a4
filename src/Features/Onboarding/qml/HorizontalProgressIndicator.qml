import QtQuick

// The page dots: the current page's dot black, the others faint. A dot selects its page.
Row {
    id: dots

    property int total: 5
    property int current: 0
    property var motion
    signal selected(int index)

    spacing: 12

    Repeater {
        model: dots.total
        Item {
            id: dot
            objectName: "pageDot" + index
            required property int index
            width: 8
            height: 8
            property real ink: index === dots.current ? 1 : 0.15
            Behavior on ink { OnboardingMotion { motion: dots.motion } }
            Rectangle {
                anchors.fill: parent
                radius: 4
                color: Qt.rgba(0, 0, 0, dot.ink)
            }
            MouseArea {
                // A little more than the dot, so it is easy to hit.
                anchors.centerIn: parent
                width: 20
                height: 20
                cursorShape: Qt.PointingHandCursor
                onClicked: dots.selected(dot.index)
            }
            Accessible.role: Accessible.Button
            Accessible.onPressAction: dots.selected(dot.index)
        }
    }
}
