import QtQuick
import QtQuick.Controls
import Pastrelo

// A picker's search row: the magnifying glass, the field bound to the model's query with its
// placeholder drawn here, and the clear button while there is a query. Built on TextInput so
// that assistive technology reads the field's own label, not its placeholder.
Rectangle {
    id: row

    required property CharacterPickerModel picker

    implicitHeight: Math.max(field.implicitHeight, clear.implicitHeight) + 12
    radius: 6
    color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b,
                   DesignSystem.primaryText.a * 0.05)

    SymbolImage {
        id: magnifier
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        color: DesignSystem.secondaryText
    }

    TextInput {
        id: field
        objectName: "searchField"
        anchors.left: magnifier.right
        anchors.leftMargin: 8
        anchors.right: clear.visible ? clear.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.picker.searchQuery
        onTextEdited: row.picker.searchQuery = text
        font.pixelSize: 13
        color: DesignSystem.primaryText
        selectionColor: DesignSystem.accent
        selectedTextColor: "white"
        selectByMouse: true
        clip: true
        activeFocusOnTab: true

        Accessible.role: Accessible.EditableText
        Accessible.name: row.picker.searchAccessibilityLabel
        Accessible.description: ""
        Accessible.editable: true
        Accessible.searchEdit: true

        Text {
            objectName: "searchPlaceholder"
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            text: row.picker.searchPlaceholder
            textFormat: Text.PlainText
            font: field.font
            color: DesignSystem.secondaryText
            opacity: 0.7
            elide: Text.ElideRight
            visible: field.length === 0 && !field.inputMethodComposing
            Accessible.ignored: true
        }
    }

    TextInputClipboardGuard {
        target: field
    }

    AbstractButton {
        id: clear
        objectName: "clearSearchButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: row.picker.isSearching
        padding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        contentItem: SymbolImage {
            name: "xmark.circle.fill"
            color: DesignSystem.secondaryText
        }
        onClicked: row.picker.clearSearch()

        Accessible.role: Accessible.Button
        Accessible.name: "Clear search"
        Accessible.ignored: !visible
        Accessible.onPressAction: clear.clicked()
    }
}
