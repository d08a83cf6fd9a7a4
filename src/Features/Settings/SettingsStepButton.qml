import QtQuick
import QtQuick.Controls.Fusion

// A small borderless button showing one icon-font glyph (the size row's minus and plus).
Button {
    id: step

    property string glyph

    implicitWidth: 18
    implicitHeight: 18
    padding: 0
    Accessible.onPressAction: step.clicked()

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    background: Item {}
    contentItem: Text {
        text: step.glyph
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, step.down ? 0.85 : 0.55)
    }
}
