import QtQuick
import QtQuick.Controls.Fusion

// A settings row whose control is a switch. The switch always shows isOn; a flip is reported
// through toggled() and shows whatever the pane then holds.
SettingsRow {
    id: row

    property bool isOn: false
    signal toggled(bool on)

    Switch {
        id: toggle
        objectName: row.objectName !== "" ? row.objectName + "Switch" : ""
        checked: row.isOn
        Accessible.name: row.title
        Accessible.onPressAction: {
            toggle.toggle()
            toggle.toggled()
        }
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(() => row.isOn)
        }
    }
}
