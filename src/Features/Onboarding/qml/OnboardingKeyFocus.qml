import QtQuick

// Lets the keyboard reach a button of the first-run window: Tab stops on it, Return, Enter and
// Space press it, and a ring is drawn around it while it has the focus.
Item {
    id: focusable

    property real radius: 10
    signal activated()

    anchors.fill: parent
    activeFocusOnTab: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat)
                focusable.activated()
        }
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: focusable.radius + 3
        color: "transparent"
        border.width: 2
        border.color: "#0a84ff"
        visible: focusable.activeFocus
    }
}
