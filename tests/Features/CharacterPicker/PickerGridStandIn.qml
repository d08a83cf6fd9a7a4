// A bare grid over a picker model for the tests: plain Text cells at the picker's glyph size,
// hover and click handed to the model. Not the picker's view, only what the tests need of one.
import QtQuick

Rectangle {
    id: root
    required property QtObject picker
    width: 320
    height: 240
    color: "white"

    GridView {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        anchors.margins: 12
        cellWidth: root.picker.columnWidth(width) + root.picker.columnSpacing
        cellHeight: 38 + root.picker.rowSpacing
        interactive: false
        model: root.picker.cells
        delegate: Item {
            id: cell
            required property string glyph
            required property string displayGlyph
            width: grid.cellWidth
            height: grid.cellHeight

            Text {
                anchors.centerIn: parent
                text: cell.displayGlyph
                font.pixelSize: 24
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: root.picker.hoverEntered(cell.glyph)
                onExited: root.picker.hoverExited()
                onClicked: root.picker.copy(cell.glyph)
            }
        }
    }
}
