import QtQuick
import Pastrelo

// Cards as a list shows them, for the view tests: one card per entry of `items`, in a column
// on the panel's background. The action rows open and close as a list's view model would open
// them, and every callback is recorded as "<index>:<name>".
Rectangle {
    id: root

    required property var items
    property string cardStyle: "Comfortable"
    property int scheme: 1 // Appearance.Scheme: followSystem, light, dark
    property bool isSelectionMode: false
    property var selected: []
    property var multi: []
    property int expanded: -1
    property var calls: []

    function record(index, name) { calls = calls.concat([index + ":" + name]) }

    width: 380
    height: column.height + 20
    color: DesignSystem.panelBackground

    Binding {
        target: DesignSystem
        property: "preferredScheme"
        value: root.scheme
    }

    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        Repeater {
            model: root.items.length
            ClipboardItemRow {
                required property int index
                objectName: "row" + index
                width: column.width
                item: root.items[index]
                isSelected: root.selected.indexOf(index) >= 0
                style: root.cardStyle
                isSelectionMode: root.isSelectionMode
                isInMultiSelect: root.multi.indexOf(index) >= 0
                isActionsExpanded: root.expanded === index
                anyActionsExpanded: root.expanded >= 0
                onSelect: root.record(index, "select")
                onDeleteItem: root.record(index, "deleteItem")
                onPin: root.record(index, "pin")
                onFavorite: root.record(index, "favorite")
                onPaste: root.record(index, "paste")
                onToggleMultiSelect: root.record(index, "toggleMultiSelect")
                onShiftSelect: root.record(index, "shiftSelect")
                onCommandSelect: root.record(index, "commandSelect")
                onToggleActions: { root.record(index, "toggleActions"); root.expanded = index }
                onCloseActions: { root.record(index, "closeActions"); root.expanded = -1 }
            }
        }
    }
}
