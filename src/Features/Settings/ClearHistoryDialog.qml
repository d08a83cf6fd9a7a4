import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import QtQuick.Templates as T

// Asks before the history is cleared. Only "Clear History" clears; Cancel, Escape or a click
// beside the dialog dismiss it.
Dialog {
    id: dialog

    signal confirmed()
    signal dismissed()

    modal: true
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 340
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    property bool confirming: false
    onAboutToShow: confirming = false
    onClosed: if (!confirming) dialog.dismissed()

    contentItem: ColumnLayout {
        spacing: 18

        Label {
            objectName: "clearHistoryTitle"
            Layout.fillWidth: true
            text: "Are you sure? This cannot be undone."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            font.bold: true
            color: system.windowText
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10

            SettingsActionButton {
                objectName: "clearHistoryCancel"
                text: "Cancel"
                onClicked: dialog.close()
            }
            SettingsActionButton {
                objectName: "clearHistoryConfirm"
                text: "Clear History"
                prominent: true
                tint: "#ff3b30"
                onClicked: {
                    dialog.confirming = true
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
