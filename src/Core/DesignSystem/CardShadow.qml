import QtQuick
import Pastrelo

// A design shadow (DesignSystem.cardShadow, .cardSelectedShadow) under a rounded rectangle of
// this item's size, as stacked translucent rounded rectangles: the software renderer of the
// offscreen tests draws these where it would skip an effect. Put it behind the shape it shades.
Item {
    id: shade

    property var shadow: DesignSystem.cardShadow
    property real radius: 0

    readonly property int layers: Math.max(1, Math.ceil(shadow.radius))

    Repeater {
        model: shade.layers
        Rectangle {
            required property int index
            // Each layer is one point wider than the last; together they fade out over the radius.
            readonly property real spread: index + 1
            x: shade.shadow.x - spread + 1
            y: shade.shadow.y - spread + 1
            width: shade.width + 2 * (spread - 1)
            height: shade.height + 2 * (spread - 1)
            radius: shade.radius + spread - 1
            color: Qt.rgba(shade.shadow.color.r, shade.shadow.color.g, shade.shadow.color.b,
                           shade.shadow.color.a / shade.layers)
            antialiasing: true
        }
    }
}
