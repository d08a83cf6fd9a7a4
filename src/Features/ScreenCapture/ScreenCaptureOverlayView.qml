import QtQuick

// One screen's selection surface: the frozen screen, dimmed except inside the selection, the
// selection's outline and its size label. Every value comes from the model.
Item {
    id: root

    required property QtObject model
    required property string frozenScreenSource

    Image {
        anchors.fill: parent
        source: root.frozenScreenSource
        visible: root.frozenScreenSource !== ""
        fillMode: Image.Stretch
        smooth: false
        cache: false
    }

    CutoutShape {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        cutoutRect: root.model.selectionRect
    }

    Rectangle {
        visible: root.model.isDragging
        x: root.model.selectionRect.x
        y: root.model.selectionRect.y
        width: root.model.selectionRect.width
        height: root.model.selectionRect.height
        color: "transparent"
        border.color: "white"
        border.width: 1
    }

    Rectangle {
        id: sizeLabel
        visible: root.model.showsSizeLabel
        x: Math.round(root.model.sizeLabelCenter.x - width / 2)
        y: Math.round(root.model.sizeLabelCenter.y - height / 2)
        width: labelText.implicitWidth + 8
        height: labelText.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)

        Text {
            id: labelText
            anchors.centerIn: parent
            text: root.model.sizeLabelText
            textFormat: Text.PlainText
            color: "white"
            font.family: root.model.labelFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }

    // A drag may start anywhere, inside the cut-out too.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.CrossCursor
        onPressed: (mouse) => root.model.dragChanged(Qt.point(mouse.x, mouse.y))
        onPositionChanged: (mouse) => root.model.dragChanged(Qt.point(mouse.x, mouse.y))
        onReleased: (mouse) => {
            root.model.dragChanged(Qt.point(mouse.x, mouse.y))
            root.model.dragEnded()
        }
    }
}
