import QtQuick

// The mascot as the welcome page shows it: hidden while faceOpacity is 0, whole otherwise,
// fading with the motion that changed it.
Image {
    property real faceOpacity: 0
    property var faceMotion

    width: 100
    height: 120
    source: "qrc:/Pastrelo/artwork/NewMascot.svg"
    sourceSize: Qt.size(width * 2, height * 2)
    fillMode: Image.Stretch
    smooth: true
    opacity: faceOpacity === 0 ? 0 : 1
    Behavior on opacity { OnboardingMotion { motion: faceMotion } }
}
