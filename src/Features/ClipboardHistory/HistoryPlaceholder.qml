import QtQuick
import Pastrelo

// The empty history and the fruitless search: a symbol, a title and a message, centred in
// the space below the header.
Item {
    id: placeholder

    property string symbol
    property string title
    property string message

    Column {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        spacing: 12

        SymbolImage {
            objectName: "placeholderSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: placeholder.symbol
            size: 36
            color: DesignSystem.tabInactive
        }
        Text {
            objectName: "placeholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: DesignSystem.primaryText
        }
        Text {
            objectName: "placeholderMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, placeholder.width - 32)
            text: placeholder.message
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: DesignSystem.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
