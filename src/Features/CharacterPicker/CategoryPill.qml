import QtQuick
import QtQuick.Controls
import Pastrelo

// One category of a picker's bar: its symbol and title, raised and outlined while selected.
// A click selects it; the look follows in 0.15 s.
AbstractButton {
    id: pill

    required property CharacterPickerModel picker
    required property int index
    required property string title
    // The role "icon" would clash with the button's own icon property.
    required property var model
    required property string accessibilityLabel
    required property bool isSelected

    // 0 unselected … 1 selected, animated.
    property real selection: isSelected ? 1 : 0
    Behavior on selection {
        QuickAnimation {}
    }

    objectName: "categoryPill_" + index
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    onClicked: picker.selectCategory(index)

    background: Item {
        CardShadow {
            anchors.fill: parent
            shadow: DesignSystem.cardShadow
            radius: 6
            opacity: pill.selection
            visible: opacity > 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b,
                           DesignSystem.primaryText.a * 0.04)
            opacity: 1 - pill.selection
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: DesignSystem.selectedTabBackground
            border.width: 1
            border.color: Qt.rgba(DesignSystem.accent.r, DesignSystem.accent.g, DesignSystem.accent.b, 0.3)
            opacity: pill.selection
            visible: opacity > 0
        }
    }

    contentItem: Row {
        spacing: 4
        readonly property color foreground: pill.isSelected ? DesignSystem.primaryText : DesignSystem.secondaryText
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.model.icon
            size: 10
            color: parent.foreground
            Behavior on color { ColorAnimation { duration: 150 } }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.title
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: pill.isSelected ? Font.DemiBold : Font.Normal
            color: parent.foreground
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    Accessible.description: ""
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: pill.clicked()
}
