import QtQuick
import QtQuick.Controls.Fusion

// Shows a global shortcut and offers to record a new one. Recording comes with the shortcut
// recorder itself; until then the button stays off and nothing is ever reported.
Row {
    id: recorder

    property string shortcutText
    // A new combination: its key code, modifier mask and the text shown for it.
    signal shortcutRecorded(int keyCode, int modifiers, string displayString)

    spacing: 8

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: keyLabel.implicitWidth + 20
        implicitHeight: keyLabel.implicitHeight + 8
        radius: 6
        color: system.base
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)

        Text {
            id: keyLabel
            objectName: "shortcutText"
            anchors.centerIn: parent
            text: recorder.shortcutText
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: system.windowText
        }
    }

    Button {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Change...")
        enabled: false
    }
}
