import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Controls.Fusion.impl

// A settings row's push button: standard, or prominent (filled with its tint, white text).
Button {
    id: button

    property bool prominent: false
    property color tint: system.highlight

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    // The colours of the cards it sits on: the style's own button colours may come from
    // elsewhere and stay light on a dark desktop.
    palette.button: system.button
    palette.buttonText: system.buttonText
    palette.window: system.window
    palette.highlight: system.highlight
    font.pixelSize: 13
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    contentItem: Text {
        text: button.text
        font: button.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: button.prominent ? "white" : button.palette.buttonText
        opacity: button.enabled ? 1 : 0.5
    }

    background: Item {
        implicitWidth: 80
        implicitHeight: 26

        ButtonPanel {
            anchors.fill: parent
            visible: !button.prominent
            control: button
        }
        Rectangle {
            anchors.fill: parent
            visible: button.prominent
            radius: 5
            color: button.down ? Qt.darker(button.tint, 1.2) : button.hovered ? Qt.lighter(button.tint, 1.08) : button.tint
            opacity: button.enabled ? 1 : 0.5
            border.width: button.visualFocus ? 2 : 0
            border.color: Qt.darker(button.tint, 1.4)
        }
    }
}
