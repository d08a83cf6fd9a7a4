import QtQuick
import QtQuick.Layouts

// Under a pane's shortcut rows: why a shortcut is refused or does nothing. Empty, it takes no
// room.
Text {
    Layout.fillWidth: true
    Layout.leftMargin: 4
    Layout.rightMargin: 4
    Layout.topMargin: -28
    visible: text.length > 0
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: "#d93025"
}
