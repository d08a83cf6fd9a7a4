import QtQuick

// A soft shadow under a rounded rectangle of the parent's size, drawn as layers of faint
// rounded rectangles (the software renderer draws no blur). The layers grow from `blur` inside
// the shape's edge to `blur` outside it, so the shadow fades out over that distance, at half
// its strength at the edge, as a blurred shadow does.
Item {
    id: shadow

    property real cornerRadius: 10
    property real blur: 6
    property real offsetX: 0
    property real offsetY: 3
    property real strength: 0.1 // black's opacity under the shape

    // About one layer per 1.5 points of blur keeps the steps invisible.
    readonly property int layers: Math.max(4, Math.min(16, Math.ceil(blur / 1.5)))

    anchors.fill: parent
    visible: strength > 0.001

    Repeater {
        model: shadow.layers
        Rectangle {
            required property int index
            readonly property real grow: shadow.blur * (2 * (index + 0.5) / shadow.layers - 1)
            x: shadow.offsetX - grow
            y: shadow.offsetY - grow
            width: Math.max(0, shadow.width + 2 * grow)
            height: Math.max(0, shadow.height + 2 * grow)
            radius: Math.max(0, shadow.cornerRadius + grow)
            color: Qt.rgba(0, 0, 0, shadow.strength / shadow.layers)
        }
    }
}
