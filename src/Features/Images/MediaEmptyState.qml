import QtQuick
import Pastrelo

// The empty and no-results looks of a media tab.
Column {
    required property string symbol
    required property real symbolSize
    required property string title
    required property string line
    spacing: 12
    SymbolImage { anchors.horizontalCenter: parent.horizontalCenter; name: parent.symbol; size: parent.symbolSize; color: DesignSystem.tabInactive }
    Text {
        objectName: "stateTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.title
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        color: DesignSystem.primaryText
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        text: parent.line
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: DesignSystem.secondaryText
    }
}
