import QtQuick
import QtQuick.Controls
import Pastrelo

// The search field of a tab's header: magnifying glass, a plain one-line input with a drawn
// placeholder, and a clear button while there is text. Built on TextInput so that assistive
// technology reads our label and hint rather than the placeholder.
Item {
    id: field

    // The query shown; set it from the model, and take the user's edits from edited().
    property string text
    property string placeholderText: "Search your clipboard..."
    property string accessibleName: "Search clipboard"
    property string accessibleHint: "Type keywords to filter clipboard history"
    property string clearAccessibleName: "Clear search text"
    // The platform's control background at 55 %, rounded, with a faint edge.
    property color fillColor: DesignSystem.isDark ? Qt.rgba(0.12, 0.12, 0.12, 0.55) : Qt.rgba(1, 1, 1, 0.55)
    property real radius: 8
    property real borderWidth: 0.5
    readonly property TextInput input: input

    signal edited(string text)

    readonly property color primary: DesignSystem.primaryText

    implicitHeight: Math.max(input.implicitHeight, clearButton.implicitHeight) + 12
    implicitWidth: 200

    Rectangle {
        anchors.fill: parent
        radius: field.radius
        color: field.fillColor
        border.width: field.borderWidth
        border.color: Qt.rgba(field.primary.r, field.primary.g, field.primary.b, 0.06)
    }

    SymbolImage {
        id: glass
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 13
        color: DesignSystem.secondaryText
    }

    // A clipboard owner that never answers must not freeze the panel through this field.
    TextInputClipboardGuard {
        target: input
    }

    TextInput {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.leftMargin: 8
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        font.pixelSize: 13
        color: DesignSystem.primaryText
        selectionColor: DesignSystem.accent
        selectedTextColor: "white"
        clip: true
        selectByMouse: true
        // Typing into the panel goes to the search; Tab comes back to it.
        focus: true
        activeFocusOnTab: true
        onTextEdited: field.edited(text)

        Accessible.role: Accessible.EditableText
        Accessible.name: field.accessibleName
        Accessible.description: field.accessibleHint
        Accessible.searchEdit: true

        Text {
            objectName: "searchPlaceholder"
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0 && input.preeditText.length === 0
            text: field.placeholderText
            textFormat: Text.PlainText
            font: input.font
            color: DesignSystem.secondaryText
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    // The input takes clicks anywhere in the field, not only on its text line.
    TapHandler {
        onTapped: input.forceActiveFocus()
    }
    HoverHandler { cursorShape: Qt.IBeamCursor }

    Item {
        id: clearButton
        objectName: "searchClearButton"
        visible: field.text.length > 0
        implicitWidth: clearSymbol.implicitWidth
        implicitHeight: clearSymbol.implicitHeight
        width: implicitWidth
        height: implicitHeight
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter

        function clear() { field.edited("") }

        SymbolImage {
            id: clearSymbol
            anchors.centerIn: parent
            name: "xmark.circle.fill"
            size: 13
            color: DesignSystem.secondaryText
        }
        HoverHandler { id: clearHover; cursorShape: Qt.ArrowCursor }
        TapHandler { onTapped: clearButton.clear() }
        PointingHandModifier { anchors.fill: parent; hovered: clearHover.hovered }

        Accessible.role: Accessible.Button
        Accessible.name: field.clearAccessibleName
        // Hidden while there is nothing to clear, and then not read out either.
        Accessible.ignored: !visible
        Accessible.onPressAction: clearButton.clear()
    }
}
