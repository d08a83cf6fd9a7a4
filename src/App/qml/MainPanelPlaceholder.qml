import QtQuick

// Stands in for the panel's root view until the history views exist.
Rectangle {
    id: root
    required property var store

    color: "#f7f7f8"
    radius: 14
    border.color: "#d9d9de"
    border.width: 1

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Pastrelo"
            font.pixelSize: 20
            font.bold: true
            color: "#1d1d1f"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.store ? root.store.count + " items" : ""
            font.pixelSize: 13
            color: "#6e6e73"
        }
    }
}
