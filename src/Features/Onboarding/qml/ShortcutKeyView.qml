import QtQuick

// One key cap: a white rounded key with its legend. Opacity, scale and yOffset are given.
// Named item: <objectName>Legend.
Item {
    id: key

    property string title
    property real yOffset: 0

    width: 44
    height: 44
    transform: Translate { y: key.yOffset }

    OnboardingShadow {
        cornerRadius: 8
        blur: 3
        offsetY: 2
        strength: 0.06
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.15)
    }
    OnboardingText {
        objectName: key.objectName + "Legend"
        anchors.centerIn: parent
        text: key.title
        size: 19
        weight: Font.Medium
        design: "default"
    }
}
