import QtQuick
import QtQuick.Controls.Fusion
import Pastrelo

// A settings row whose control is a switch. The switch always shows isOn; a flip is reported
// through toggled() and shows whatever the pane then holds.
SettingsRow {
    id: row

    property bool isOn: false
    signal toggled(bool on)

    SystemPalette { id: desktop; colorGroup: SystemPalette.Active }

    Switch {
        id: toggle
        objectName: row.objectName !== "" ? row.objectName + "Switch" : ""
        checked: row.isOn
        padding: 0
        spacing: 0
        implicitWidth: indicator.implicitWidth
        implicitHeight: indicator.implicitHeight
        Accessible.name: row.title
        Accessible.onPressAction: {
            toggle.toggle()
            toggle.toggled()
        }
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(() => row.isOn)
        }

        // The window follows the desktop's palette: dark when its background is.
        readonly property bool dark: desktop.window.hslLightness < 0.5

        contentItem: null
        // A capsule track, the accent when on, with a round knob that slides across.
        indicator: Rectangle {
            objectName: toggle.objectName + "Track"
            implicitWidth: 38
            implicitHeight: 22
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            opacity: toggle.enabled ? 1 : 0.5
            color: toggle.checked ? desktop.highlight
                                  : toggle.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.09)
            border.width: 1
            border.color: toggle.checked ? Qt.darker(desktop.highlight, 1.15)
                                         : toggle.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.12)
            Behavior on color { ColorAnimation { duration: 150 } }

            CardShadow {
                anchors.fill: knob
                radius: knob.radius
                shadow: ({ color: Qt.rgba(0, 0, 0, toggle.dark ? 0.35 : 0.2), radius: 2, x: 0, y: 1 })
            }
            Rectangle {
                id: knob
                objectName: toggle.objectName + "Knob"
                width: parent.height - 4
                height: width
                radius: width / 2
                x: toggle.checked ? parent.width - width - 2 : 2
                y: 2
                // A touch darker while held down.
                color: toggle.down ? (toggle.dark ? "#c8c8ca" : "#ececee") : (toggle.dark ? "#e6e6e8" : "#ffffff")
                Behavior on x { QuickAnimation {} }
            }
        }
    }
}
