import QtQuick

// A filled area with a rectangular hole (none while the hole is empty), drawn as the four
// bands around it so its edges stay on whole pixels.
Item {
    id: shape

    property color color: "black"
    property rect cutoutRect: Qt.rect(0, 0, 0, 0)

    readonly property bool hasHole: cutoutRect.width > 0 && cutoutRect.height > 0
    readonly property real holeLeft: hasHole ? Math.max(0, Math.min(width, cutoutRect.x)) : 0
    readonly property real holeTop: hasHole ? Math.max(0, Math.min(height, cutoutRect.y)) : 0
    readonly property real holeRight: hasHole ? Math.max(holeLeft, Math.min(width, cutoutRect.x + cutoutRect.width)) : 0
    readonly property real holeBottom: hasHole ? Math.max(holeTop, Math.min(height, cutoutRect.y + cutoutRect.height)) : 0

    Rectangle { // everything while there is no hole, else above it
        color: shape.color
        width: shape.width
        height: shape.hasHole ? shape.holeTop : shape.height
    }
    Rectangle { // below
        visible: shape.hasHole
        color: shape.color
        y: shape.holeBottom
        width: shape.width
        height: shape.height - shape.holeBottom
    }
    Rectangle { // left
        visible: shape.hasHole
        color: shape.color
        y: shape.holeTop
        width: shape.holeLeft
        height: shape.holeBottom - shape.holeTop
    }
    Rectangle { // right
        visible: shape.hasHole
        color: shape.color
        x: shape.holeRight
        y: shape.holeTop
        width: shape.width - shape.holeRight
        height: shape.holeBottom - shape.holeTop
    }
}
