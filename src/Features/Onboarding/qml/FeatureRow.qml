import QtQuick

// One of the final page's shortcut rows: icon, what it does, its keys. Named items:
// <objectName>Text and <objectName>Keys.
Rectangle {
    id: row

    property string icon
    property string text
    property string shortcut

    // Everything at its natural width: icon, text, key label and the gaps between them.
    implicitWidth: 14 + 20 + 12 + label.implicitWidth + 12 + keys.width + 14
    implicitHeight: Math.max(20, keys.height) + 20
    radius: 10
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.08)

    OnboardingSymbol {
        id: symbol
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        name: row.icon
        size: 14
        font.weight: Font.DemiBold
    }
    OnboardingText {
        id: label
        objectName: row.objectName + "Text"
        anchors.left: symbol.right
        anchors.leftMargin: 12
        anchors.right: keys.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        size: 13
        weight: Font.DemiBold
        design: "default"
        ink: 0.85
        elide: Text.ElideRight
    }
    Rectangle {
        id: keys
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: keysLabel.implicitWidth + 16
        height: keysLabel.implicitHeight + 8
        radius: 5
        color: Qt.rgba(0, 0, 0, 0.06)
        OnboardingText {
            id: keysLabel
            objectName: row.objectName + "Keys"
            anchors.centerIn: parent
            text: row.shortcut
            size: 11
            weight: Font.Bold
        }
    }
}
