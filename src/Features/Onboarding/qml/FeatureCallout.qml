import QtQuick

// One row of the second page's list: an icon tile, a title and a description.
Item {
    id: callout

    property string icon
    property string title
    property string description

    implicitHeight: Math.max(tile.height, texts.implicitHeight)

    Rectangle {
        id: tile
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 10
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.1)
        OnboardingText {
            anchors.centerIn: parent
            visible: callout.icon === "T"
            text: "T"
            size: 20
            weight: Font.Bold
            design: "serif"
        }
        OnboardingSymbol {
            anchors.centerIn: parent
            visible: callout.icon !== "T"
            name: callout.icon
            size: 18
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        OnboardingText {
            text: callout.title
            size: 15
            weight: Font.Bold
        }
        OnboardingText {
            objectName: "calloutDescription"
            width: parent.width
            text: callout.description
            size: 12
            ink: 0.6
            lineSpacing: 2
            wrapMode: Text.Wrap
        }
    }
}
