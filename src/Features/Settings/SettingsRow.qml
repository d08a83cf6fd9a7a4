import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pastrelo

// One line of a settings card: the title, an optional explanation under it (at most
// subtitleLineLimit lines, 0 for all) and the control at the trailing end. showDivider draws a line under the row, inset from the
// leading edge; the last row of a card has none.
Item {
    id: row

    property string title
    property string subtitle: ""
    property int subtitleLineLimit: 2
    property bool showDivider: false
    default property alias control: controlSlot.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: line.implicitHeight + 24

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16

        // A positioner rather than a layout: it follows the height the texts wrap to.
        Column {
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 4

            Text {
                objectName: "title"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: system.windowText
            }
            Text {
                id: subtitleText
                objectName: "subtitle"
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: row.subtitleLineLimit > 0 ? row.subtitleLineLimit : 1000
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.6)

                // Cut short at two lines: the whole text shows on hover.
                HoverHandler { id: subtitleHover; enabled: subtitleText.truncated }
                DesignToolTip {
                    shown: subtitleText.truncated && subtitleHover.hovered
                    delay: 500
                    text: row.subtitle
                    // The settings window follows the desktop's palette, not the panel's theme.
                    dark: system.window.hslLightness < 0.5
                }
            }
        }

        // Keeps the control at least this far from the text.
        Item { Layout.minimumWidth: 16; Layout.preferredWidth: 16 }

        Row {
            id: controlSlot
            Layout.alignment: Qt.AlignVCenter
        }
    }

    Rectangle {
        objectName: "divider"
        visible: row.showDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        height: 1
        color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.1)
    }
}
