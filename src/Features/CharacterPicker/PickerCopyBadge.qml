import QtQuick
import Pastrelo

// "Copied …" beside a picker's title: fades in on a copy and out when the model drops it,
// still showing its last text while it fades.
Row {
    id: badge

    property bool shown: false
    property string text

    // The system green of each appearance.
    readonly property color green: DesignSystem.isDark ? "#30d158" : "#34c759"
    property string lastText

    spacing: 4
    opacity: shown ? 1 : 0
    visible: opacity > 0

    onTextChanged: if (text.length > 0) lastText = text
    Component.onCompleted: lastText = text

    Behavior on opacity {
        NumberAnimation {
            duration: 350
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: "checkmark.circle.fill"
        color: badge.green
    }
    Text {
        objectName: "copyBadgeText"
        anchors.verticalCenter: parent.verticalCenter
        text: badge.lastText
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: badge.green
    }
}
