import QtQuick
import Pastrelo

// The history tab. Until the history list comes, it shows how many items the history holds.
Item {
    id: view

    required property QtObject store
    required property ClipboardHistoryViewModel viewModel

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Pastrelo"
            font.pixelSize: 20
            font.bold: true
            color: DesignSystem.primaryText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.store ? view.store.count + " items" : ""
            font.pixelSize: 13
            color: DesignSystem.secondaryText
        }
    }
}
