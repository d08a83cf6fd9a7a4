import QtQuick

// Stands in for the settings window's root view until the settings panes exist.
Rectangle {
    required property var store

    color: "#ffffff"

    Text {
        anchors.centerIn: parent
        text: "Settings"
        font.pixelSize: 18
        color: "#1d1d1f"
    }
}
