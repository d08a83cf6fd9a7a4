import QtQuick

// A settings row whose control is a menu of fixed choices (SettingsPicker).
SettingsRow {
    id: row

    property var choices: []
    property int selectedIndex: -1
    property int pickerWidth: 160
    signal chosen(int index)

    SettingsPicker {
        objectName: row.objectName !== "" ? row.objectName + "Picker" : ""
        model: row.choices
        selectedIndex: row.selectedIndex
        fixedWidth: row.pickerWidth
        Accessible.name: row.title
        onChosen: (index) => row.chosen(index)
    }
}
