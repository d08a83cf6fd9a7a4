import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pastrelo

// The share alert, open while the view model asks for it. Every way out dismisses it;
// Escape counts as "Maybe Later".
Dialog {
    id: prompt

    required property ClipboardHistoryViewModel viewModel

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(300, (parent ? parent.width : 300) - 32)
    padding: 16
    topPadding: 18

    onClosed: viewModel.dismissEngagementPrompt()
    Component.onCompleted: if (viewModel.showEngagementPrompt) open()

    Connections {
        target: prompt.viewModel
        function onShowEngagementPromptChanged() {
            if (prompt.viewModel.showEngagementPrompt)
                prompt.open()
            else
                prompt.close()
        }
    }

    background: Rectangle {
        radius: 12
        color: prompt.palette.window
        border.color: Qt.rgba(0, 0, 0, 0.12)
        border.width: 1
    }

    header: null

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "engagementTitle"
            Layout.fillWidth: true
            text: prompt.viewModel.engagementTitle
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "engagementMessage"
            Layout.fillWidth: true
            text: prompt.viewModel.engagementMessage
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        // Stacked, the way an alert with three choices lays them out.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 6

            Button {
                objectName: "shareOnRedditButton"
                Layout.fillWidth: true
                text: prompt.viewModel.shareOnRedditText
                highlighted: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: prompt.viewModel.shareOnReddit()
            }
            Button {
                objectName: "shareOnFacebookButton"
                Layout.fillWidth: true
                text: prompt.viewModel.shareOnFacebookText
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: prompt.viewModel.shareOnFacebook()
            }
            Button {
                objectName: "maybeLaterButton"
                Layout.fillWidth: true
                text: prompt.viewModel.maybeLaterText
                flat: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: prompt.viewModel.dismissEngagementPrompt()
            }
        }
    }
}
