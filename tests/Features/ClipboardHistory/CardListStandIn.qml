import QtQuick
import Pastrelo

// Cards in a virtualised list that reuses them, as the history list holds them.
Rectangle {
    id: root

    required property var items

    width: 380
    height: 300
    color: DesignSystem.panelBackground

    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        reuseItems: true
        model: root.items.length
        delegate: ClipboardItemRow {
            required property int index
            width: ListView.view.width
            item: root.items[index]
            isSelected: false
            style: "Comfortable"
            isSelectionMode: false
            isInMultiSelect: false
            isActionsExpanded: false
        }
    }
}
