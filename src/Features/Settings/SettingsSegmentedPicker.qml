import QtQuick
import QtQuick.Controls.Fusion

// Segments of fixed choices side by side at a fixed width. Like the menus, it always shows the
// pane's selection and reports a choice through chosen(). Segments are named
// <objectName>.<choice>.
Rectangle {
    id: picker

    property var model: []
    property int selectedIndex: -1
    property int fixedWidth: 170
    signal chosen(int index)

    SystemPalette { id: system; colorGroup: SystemPalette.Active }
    // The chosen segment is raised above the track: white on a light window, a lighter gray on a
    // dark one.
    readonly property bool darkWindow: system.window.hslLightness < 0.5

    implicitWidth: fixedWidth
    implicitHeight: 24
    radius: 6
    color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.1)

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: picker.model

            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: index === picker.selectedIndex

                objectName: picker.objectName + "." + modelData
                width: parent.width / Math.max(1, picker.model.length)
                height: parent.height
                text: modelData
                checkable: false
                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: picker.chosen(index)
                onClicked: picker.chosen(index)

                background: Rectangle {
                    radius: 5
                    antialiasing: true
                    visible: segment.selected
                    color: picker.darkWindow ? Qt.lighter(system.button, 1.6) : system.base
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, picker.darkWindow ? 0.3 : 0.12)
                }
                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    color: system.windowText
                }
            }
        }
    }
}
