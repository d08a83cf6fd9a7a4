import QtQuick
import QtQuick.Controls.Fusion

// A settings row's push button: standard, or prominent (filled with its tint, white text).
Button {
    id: button

    property bool prominent: false
    property color tint: system.highlight

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    font.pixelSize: 13
    leftPadding: 12
    rightPadding: 12
    palette.button: prominent ? tint : system.button
    palette.buttonText: prominent ? "white" : system.buttonText
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
}
