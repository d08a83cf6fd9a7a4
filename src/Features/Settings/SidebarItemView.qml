import QtQuick
import QtQuick.Layouts

// One entry of the settings sidebar: the pane's symbol on its coloured square, then its title.
// The whole entry takes the click.
Item {
    id: entry

    property string title
    property string glyph
    property color iconColor
    property string symbolFontFamily
    property bool isSelected: false
    signal clicked()

    objectName: "sidebar." + title
    implicitHeight: line.implicitHeight + 12

    Accessible.role: Accessible.PageTab
    Accessible.name: title
    Accessible.selected: isSelected
    Accessible.onPressAction: entry.clicked()

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: entry.isSelected ? Qt.rgba(0, 0.478, 1, 0.15) : "transparent"
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            radius: 6
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(entry.iconColor, 1.18) }
                GradientStop { position: 1; color: entry.iconColor }
            }
            Text {
                objectName: "glyph"
                anchors.centerIn: parent
                text: entry.glyph
                textFormat: Text.PlainText
                font.family: entry.symbolFontFamily
                font.pixelSize: 16
                color: "white"
            }
        }

        Text {
            Layout.fillWidth: true
            text: entry.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: system.windowText
            opacity: entry.isSelected ? 1 : 0.9
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: entry.clicked()
    }
}
