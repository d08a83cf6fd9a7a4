import QtQuick
import Pastrelo

// Text of the onboarding: the system font (monospaced design unless told otherwise), plain
// black at the given opacity.
Text {
    id: label

    property real size: 13
    property int weight: Font.Normal
    property string design: "monospaced" // "monospaced", "default" or "serif"
    property real ink: 1 // opacity of the black
    property real lineSpacing: 0 // points added between lines

    color: Qt.rgba(0, 0, 0, ink)
    font.family: design === "serif" ? OnboardingStyle.serifFamily
                                    : design === "default" ? OnboardingStyle.defaultFamily
                                                           : OnboardingStyle.monospacedFamily
    font.pixelSize: size
    font.weight: weight
    lineHeightMode: lineSpacing > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: lineSpacing > 0 ? Math.ceil(metrics.height + lineSpacing) : 1
    textFormat: Text.PlainText

    FontMetrics {
        id: metrics
        font: label.font
    }
}
