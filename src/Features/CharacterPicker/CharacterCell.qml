import QtQuick
import QtQuick.Controls
import Pastrelo

// One glyph button of a picker's grid, centred in its column: its frame, fill, border and
// optional shadow, growing on hover with a spring. A click copies the glyph. The picker's view
// gives the look and the content (children are laid out in the frame).
Item {
    id: cell

    required property int index
    required property string glyph
    required property string displayGlyph
    required property string name
    required property string toolTip
    required property string accessibilityLabel
    required property bool isHovered

    property CharacterPickerModel picker
    property real frameWidth: 38
    property real frameHeight: 38
    property real radius: 6
    property color fill: "transparent"
    property color hoverFill: DesignSystem.cardHover
    property color borderColor: "transparent"
    property color hoverBorderColor: "transparent"
    property bool shadowed: false
    property real hoverScale: 1.2
    property real damping: 0.6
    default property alias content: face.data

    // 0 resting … 1 hovered, on the spring; it overshoots, so the scale bounces.
    property real hover: isHovered ? 1 : 0
    Behavior on hover {
        NumberAnimation {
            duration: DesignSystem.springDuration(0.2, cell.damping)
            easing: DesignSystem.spring(0.2, cell.damping)
        }
    }

    readonly property real columnWidth: GridView.view.cellWidth - picker.columnSpacing

    width: GridView.view.cellWidth
    height: GridView.view.cellHeight
    // The grown cell is drawn over its neighbours.
    z: hover > 0.001 ? 1 : 0

    Item {
        id: face
        x: (cell.columnWidth - width) / 2
        width: cell.frameWidth
        height: cell.frameHeight
        scale: 1 + (cell.hoverScale - 1) * cell.hover

        Loader {
            anchors.fill: parent
            active: cell.shadowed
            sourceComponent: Item {
                CardShadow {
                    anchors.fill: parent
                    shadow: DesignSystem.cardShadow
                    radius: cell.radius
                    opacity: 1 - cell.hover
                    visible: opacity > 0
                }
                CardShadow {
                    anchors.fill: parent
                    shadow: DesignSystem.cardSelectedShadow
                    radius: cell.radius
                    opacity: cell.hover
                    visible: opacity > 0
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: cell.radius
            color: cell.fill
            border.width: 1
            border.color: cell.borderColor
            visible: cell.fill.a > 0 || cell.borderColor.a > 0
        }
        Rectangle {
            anchors.fill: parent
            radius: cell.radius
            color: cell.hoverFill
            border.width: 1
            border.color: cell.hoverBorderColor
            opacity: cell.hover
            visible: opacity > 0
        }
    }

    AbstractButton {
        id: button
        objectName: "characterCell_" + cell.index
        x: face.x
        width: face.width
        height: face.height
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        padding: 0
        background: null
        contentItem: null

        onClicked: cell.picker.copy(cell.glyph)
        onHoveredChanged: {
            if (hovered)
                cell.picker.hoverEntered(cell.glyph)
            else
                cell.picker.hoverExited()
        }

        DesignToolTip {
            shown: button.hovered && cell.toolTip.length > 0
            text: cell.toolTip
        }

        Accessible.role: Accessible.Button
        Accessible.name: cell.accessibilityLabel
        Accessible.description: cell.picker.cellAccessibilityHint
        Accessible.onPressAction: button.clicked()
    }
}
