import QtQuick
import QtQuick.Layouts

// A card of settings rows, drawn on the text background with a faint border and shadow.
Item {
    id: section

    default property alias rows: column.data

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth
    implicitHeight: card.height + 20

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    // A faint shadow, one pixel down (drawn as a layer: effects are not drawn everywhere).
    Rectangle {
        x: 0
        y: 1
        width: card.width
        height: card.height
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.04)
    }

    Rectangle {
        id: card
        width: section.width
        height: column.implicitHeight
        radius: 8
        color: system.base

        Column {
            id: column
            width: parent.width
        }
    }

    Rectangle {
        anchors.fill: card
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0.557, 0.557, 0.576, 0.2)
        antialiasing: true
    }
}
