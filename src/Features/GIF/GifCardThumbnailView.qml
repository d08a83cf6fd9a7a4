import QtQuick
import Pastrelo

// A GIF played at the height given, as wide as its proportions ask (30 to 220), with round
// corners. The bytes come from the caller, or a file of the history is played in place.
Item {
    id: view

    property var gifData
    property string filePath
    required property real maxHeight
    // The card is on screen; off it nothing is decoded.
    property bool playing: true

    implicitWidth: player.implicitWidth
    implicitHeight: maxHeight

    GifPlayer {
        id: player
        objectName: "gifPlayer"
        anchors.centerIn: parent
        width: implicitWidth
        height: view.maxHeight
        maxHeight: view.maxHeight
        gifData: view.gifData === undefined ? "" : view.gifData
        filePath: view.filePath
        playing: view.playing
        radius: 6
    }
}
