import QtQuick

// The mascot, small.
Image {
    width: 80
    height: 95
    source: "qrc:/Pastrelo/artwork/NewMascot.svg"
    sourceSize: Qt.size(width * 2, height * 2)
    fillMode: Image.Stretch
    smooth: true
}
