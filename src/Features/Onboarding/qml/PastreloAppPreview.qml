import QtQuick

// A picture of the panel with its rounded corners, faint outline and soft shadow. Given a
// width and height it is stretched to them; given only a maximum height it keeps the
// picture's proportions; given nothing it fills what its parent gives it.
Item {
    id: preview

    property real previewWidth: -1
    property real previewHeight: -1
    property real maxHeight: -1

    readonly property real aspect: 550 / 700
    readonly property real shownHeight: {
        const wanted = previewHeight >= 0 ? previewHeight : (maxHeight >= 0 ? maxHeight : implicitHeight)
        return maxHeight >= 0 ? Math.min(wanted, maxHeight) : wanted
    }

    implicitWidth: previewWidth >= 0 ? previewWidth : (maxHeight >= 0 ? Math.round(shownHeight * aspect) : 275)
    implicitHeight: previewHeight >= 0 ? previewHeight : (maxHeight >= 0 ? maxHeight : 350)

    OnboardingShadow {
        cornerRadius: 16
        blur: 24
        offsetY: 12
        strength: 0.18
    }
    Image {
        anchors.fill: parent
        source: "qrc:/Pastrelo/artwork/AppPreview.svg"
        sourceSize: Qt.size(Math.max(1, width * 2), Math.max(1, height * 2))
        fillMode: Image.Stretch
        smooth: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
