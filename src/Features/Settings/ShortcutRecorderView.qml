import QtQuick
import QtQuick.Controls.Fusion
import Pastrelo

// Shows a global shortcut and records a new one: after "Change..." the next key press with
// Command, Option or Control (Ctrl, Alt or Super here) becomes the shortcut. The rules live in
// ShortcutRecorder; this is its look. Named items: <objectName>Text and <objectName>Button.
Row {
    id: recorder

    property string shortcutText
    // The combination could not be registered: it is shown, but marked as doing nothing.
    property bool refused: false
    readonly property bool isRecording: model.isRecording
    // A new combination: its key code, modifier mask and the glyph text stored with it (what is
    // shown comes from the pane, derived from the code and mask).
    signal shortcutRecorded(int keyCode, int modifiers, string displayString)
    signal recordingStarted()

    spacing: 8

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    ShortcutRecorder {
        id: model
        shortcutText: recorder.shortcutText
        window: recorder.Window.window
        onShortcutRecorded: (keyCode, modifiers, displayString) =>
            recorder.shortcutRecorded(keyCode, modifiers, displayString)
        onRecordingStarted: recorder.recordingStarted()
    }

    // Gone with its pane: no recording outlives the control (nor its window, see the model).
    Component.onDestruction: model.disappeared()

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        // Whole pixels: the buttons of rows above each other stay in line.
        implicitWidth: Math.ceil(keyLabel.implicitWidth) + 20
        implicitHeight: Math.ceil(keyLabel.implicitHeight) + 8
        width: implicitWidth
        height: implicitHeight
        radius: 6
        antialiasing: true
        color: system.base
        border.width: model.isRecording || recorder.refused ? 2 : 1
        border.color: model.isRecording ? system.highlight
                      : recorder.refused ? "#d93025" : Qt.rgba(0.5, 0.5, 0.5, 0.3)

        Text {
            id: keyLabel
            objectName: recorder.objectName + "Text"
            anchors.centerIn: parent
            text: model.labelText
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: model.isRecording
                   ? Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.55)
                   : system.windowText
        }
    }

    Button {
        id: button
        objectName: recorder.objectName + "Button"
        anchors.verticalCenter: parent.verticalCenter
        text: model.buttonText
        onClicked: model.buttonClicked()
        Accessible.onPressAction: model.buttonClicked()
    }
}
