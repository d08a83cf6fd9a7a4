import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pastrelo

// The share alert, open while the view model asks for it. Every way out dismisses it;
// Escape counts as "Maybe Later". It stands at the foot of the panel, clear of the first cards
// a click right after opening is aimed at, and its buttons wait until the view model arms them.
Dialog {
    id: prompt

    required property ClipboardHistoryViewModel viewModel

    modal: true
    // Takes the keyboard from the search field, so that Escape reaches it.
    focus: true
    closePolicy: Popup.CloseOnEscape
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, parent.height - height - 16) : 0
    width: Math.min(300, (parent ? parent.width : 300) - 32)
    padding: 16
    topPadding: 18

    onClosed: viewModel.dismissEngagementPrompt()
    onAboutToShow: viewModel.engagementPromptShown()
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

    // Drawn in the panel's appearance: the style's palette follows the desktop instead.
    readonly property color ink: DesignSystem.primaryText
    background: Rectangle {
        objectName: "engagementBackground"
        radius: 12
        color: Qt.rgba(DesignSystem.panelBackground.r, DesignSystem.panelBackground.g, DesignSystem.panelBackground.b, 1)
        border.color: Qt.rgba(prompt.ink.r, prompt.ink.g, prompt.ink.b, 0.12)
        border.width: 1
    }

    component PromptButton: Button {
        id: button
        implicitHeight: 28
        font.pixelSize: 13
        enabled: prompt.viewModel.engagementButtonsArmed
        Accessible.name: text
        Accessible.onPressAction: clicked()
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: button.highlighted ? "white" : DesignSystem.primaryText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 6
            color: button.highlighted ? (button.down ? Qt.darker(DesignSystem.accent, 1.1) : DesignSystem.accent)
                 : button.flat ? (button.down ? DesignSystem.actionButton : "transparent")
                 : button.down ? DesignSystem.cardHover : DesignSystem.actionButton
        }
    }

    header: null

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "engagementTitle"
            Layout.fillWidth: true
            text: prompt.viewModel.engagementTitle
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: DesignSystem.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "engagementMessage"
            Layout.fillWidth: true
            text: prompt.viewModel.engagementMessage
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: DesignSystem.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        // Stacked, the way an alert with three choices lays them out.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 6

            PromptButton {
                objectName: "shareOnRedditButton"
                Layout.fillWidth: true
                text: prompt.viewModel.shareOnRedditText
                highlighted: true
                onClicked: prompt.viewModel.shareOnReddit()
            }
            PromptButton {
                objectName: "shareOnFacebookButton"
                Layout.fillWidth: true
                text: prompt.viewModel.shareOnFacebookText
                onClicked: prompt.viewModel.shareOnFacebook()
            }
            PromptButton {
                objectName: "maybeLaterButton"
                Layout.fillWidth: true
                text: prompt.viewModel.maybeLaterText
                flat: true
                onClicked: prompt.viewModel.dismissEngagementPrompt()
            }
        }
    }
}
