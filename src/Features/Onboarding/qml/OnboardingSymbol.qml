import QtQuick
import Pastrelo

// A symbol by name, drawn from the icon font.
Text {
    property string name
    property real size: 14
    property real ink: 1

    text: OnboardingStyle.symbol(name)
    color: Qt.rgba(0, 0, 0, ink)
    font.family: OnboardingStyle.symbolFamily
    font.pixelSize: Math.round(size * 1.15)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
