import QtQuick
import QtQuick.Controls
import Pastrelo

// The card of one clipboard item, shared by the history and favourites lists. What it shows and
// which callback a click reports is decided by its ClipboardItemRowModel; this file lays it out.
// Inputs are properties, callbacks are signals; an optional callback the list does not give is
// announced by its has… property set to false.
Item {
    id: row

    required property var item
    required property bool isSelected
    required property string style
    required property bool isSelectionMode
    required property bool isInMultiSelect
    required property bool isActionsExpanded
    // Some card of the list has its action row open: a plain click then only closes it.
    property bool anyActionsExpanded: isActionsExpanded
    property bool hasPaste: true
    property bool hasToggleMultiSelect: true
    property bool hasShiftSelect: true
    property bool hasCommandSelect: true
    property bool hasToggleActions: true
    property bool hasCloseActions: true
    // False while the list keeps the card off screen for reuse: its GIF stops.
    property bool onScreen: true

    signal select()
    signal deleteItem()
    signal pin()
    signal favorite()
    signal paste()
    signal toggleMultiSelect()
    signal shiftSelect()
    signal commandSelect()
    signal toggleActions()
    signal closeActions()

    readonly property ClipboardItemRowModel rowModel: card
    // A list makes cards beyond its edges ahead of time and keeps others for reuse: only the
    // cards it shows play their GIFs.
    property bool pooled: false
    readonly property ListView listView: ListView.view
    readonly property bool inListView: !listView
                                       || (y + height > listView.contentY && y < listView.contentY + listView.height)
    readonly property bool playing: onScreen && !pooled && inListView

    readonly property int rowSpringDuration: DesignSystem.springDuration(0.3, 0.7)
    readonly property var rowSpring: DesignSystem.spring(0.3, 0.7)

    // A change of density moves the card's spacing over the quick timing.
    property real contentHorizontalPadding: card.contentHorizontalPadding
    property real contentVerticalPadding: card.contentVerticalPadding
    property real trailingPadding: card.trailingPadding
    property real trailingVerticalPadding: card.trailingVerticalPadding
    Behavior on contentHorizontalPadding { QuickAnimation {} }
    Behavior on contentVerticalPadding { QuickAnimation {} }
    Behavior on trailingPadding { QuickAnimation {} }
    Behavior on trailingVerticalPadding { QuickAnimation {} }

    implicitWidth: 320
    implicitHeight: Math.max(70, cardBlock.height)

    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    // The list leaves a card it keeps for reuse where it was, drawn: one that left without
    // fading out stayed on screen below the cards shown.
    visible: !pooled

    ClipboardItemRowModel {
        id: card
        item: row.item
        isSelected: row.isSelected
        style: row.style
        isSelectionMode: row.isSelectionMode
        isInMultiSelect: row.isInMultiSelect
        isActionsExpanded: row.isActionsExpanded
        anyActionsExpanded: row.anyActionsExpanded
        hasPaste: row.hasPaste
        hasToggleMultiSelect: row.hasToggleMultiSelect
        hasShiftSelect: row.hasShiftSelect
        hasCommandSelect: row.hasCommandSelect
        hasToggleActions: row.hasToggleActions
        hasCloseActions: row.hasCloseActions
        isHovered: rowHover.hovered

        onSelect: row.select()
        onDeleteItem: row.deleteItem()
        onPin: row.pin()
        onFavorite: row.favorite()
        onPaste: row.paste()
        onToggleMultiSelect: row.toggleMultiSelect()
        onShiftSelect: row.shiftSelect()
        onCommandSelect: row.commandSelect()
        onToggleActions: row.toggleActions()
        onCloseActions: row.closeActions()
    }

    // The pointer over the card or its action row.
    HoverHandler { id: rowHover }

    // The action row: Copy and Delete beside the card, 6 apart.
    Item {
        id: actionArea
        objectName: "actionRow"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: row.isActionsExpanded ? 6 + 40 + 6 + 40 : 0
        height: 40
        visible: width > 0.5 || buttons.opacity > 0.01
        Behavior on width { NumberAnimation { duration: row.rowSpringDuration; easing: row.rowSpring } }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            opacity: row.isActionsExpanded ? 1 : 0
            scale: row.isActionsExpanded ? 1 : 0.9
            transformOrigin: Item.Right
            // Comes in from the trailing edge.
            transform: Translate {
                x: row.isActionsExpanded ? 0 : 46
                Behavior on x { NumberAnimation { duration: row.rowSpringDuration; easing: row.rowSpring } }
            }
            Behavior on opacity { NumberAnimation { duration: row.rowSpringDuration; easing: row.rowSpring } }
            Behavior on scale { NumberAnimation { duration: row.rowSpringDuration; easing: row.rowSpring } }

            MacOSActionButton {
                objectName: "copyButton"
                icon: card.copySymbol
                tooltip: card.copyTooltip
                enabled: row.isActionsExpanded
                onPressBegan: card.actionPressBegan()
                onAction: card.copyButtonClicked()
            }
            MacOSActionButton {
                objectName: "deleteButton"
                icon: card.deleteSymbol
                tooltip: card.deleteTooltip
                isDestructive: true
                enabled: row.isActionsExpanded
                onPressBegan: card.actionPressBegan()
                onAction: card.deleteButtonClicked()
            }
        }
    }

    // The card itself.
    Item {
        id: cardBlock
        objectName: "card"
        anchors.left: parent.left
        anchors.right: actionArea.left
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(content.implicitHeight, trailing.implicitHeight)

        readonly property bool highlighted: card.look === "highlighted"
        readonly property bool hover: card.look === "hover"

        CardShadow {
            anchors.fill: parent
            radius: 8
            shadow: cardBlock.highlighted ? DesignSystem.cardSelectedShadow : DesignSystem.cardShadow
        }
        Rectangle {
            objectName: "cardFill"
            anchors.fill: parent
            radius: 8
            color: cardBlock.highlighted ? DesignSystem.selectedBackground
                                         : cardBlock.hover ? DesignSystem.cardHover : DesignSystem.cardBackground
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            visible: cardBlock.highlighted
            color: Qt.rgba(DesignSystem.accent.r, DesignSystem.accent.g, DesignSystem.accent.b, 0.06)
        }
        Rectangle {
            objectName: "cardBorder"
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: cardBlock.highlighted ? 1.5 : cardBlock.hover ? 1 : 0
            border.color: cardBlock.highlighted
                          ? DesignSystem.selectedBorder
                          : Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.12)
        }

        // A secondary click anywhere on the card opens its menu.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onPressed: (mouse) => {
                if (!row.contextMenu)
                    row.contextMenu = menuComponent.createObject(row)
                row.contextMenu.openAt(this, mouse.x, mouse.y)
            }
        }

        // The checkbox of the multi-selection.
        Item {
            id: checkbox
            objectName: "checkbox"
            readonly property bool shown: card.showsCheckbox
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: shown ? 10 + checkGlyph.implicitWidth : 0
            height: checkGlyph.implicitHeight
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.5
            visible: opacity > 0.01
            Behavior on width { QuickAnimation {} }
            Behavior on opacity { QuickAnimation {} }
            Behavior on scale { QuickAnimation {} }

            // A selection step tints the mark over the quick timing; the appearance changes it at once.
            property real checked: row.isInMultiSelect ? 1 : 0
            Behavior on checked { QuickAnimation {} }
            SymbolImage {
                id: checkGlyph
                objectName: "checkGlyph"
                x: 10
                name: card.checkboxSymbol
                size: 16
                font.weight: Font.DemiBold
                color: Qt.tint(Qt.rgba(DesignSystem.secondaryText.r, DesignSystem.secondaryText.g, DesignSystem.secondaryText.b,
                                       0.5 * DesignSystem.secondaryText.a),
                               Qt.rgba(DesignSystem.accent.r, DesignSystem.accent.g, DesignSystem.accent.b, checkbox.checked))
            }
            MouseArea {
                id: checkboxArea
                x: 10
                width: checkGlyph.width
                height: checkGlyph.height
                enabled: checkbox.shown
                hoverEnabled: true
                onPressed: (mouse) => card.pressBegan(mouse.modifiers)
                onClicked: card.checkboxClicked()
            }
            PointingHandModifier {
                x: 10
                width: checkGlyph.width
                height: checkGlyph.height
                hovered: checkboxArea.containsMouse
            }
            Accessible.role: Accessible.CheckBox
            Accessible.name: card.checkboxAccessibilityLabel
            Accessible.description: card.checkboxAccessibilityHint
            Accessible.checkable: true
            Accessible.checked: row.isInMultiSelect
            Accessible.selected: row.isInMultiSelect
            Accessible.onPressAction: card.checkboxClicked()
            Accessible.onToggleAction: card.checkboxClicked()
        }

        // Header, preview and text: one click target.
        Item {
            id: content
            objectName: "content"
            anchors.left: checkbox.right
            anchors.right: trailing.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            implicitHeight: column.implicitHeight + 2 * row.contentVerticalPadding

            MouseArea {
                objectName: "contentArea"
                anchors.fill: parent
                onPressed: (mouse) => card.pressBegan(mouse.modifiers)
                onClicked: card.contentClicked()
            }

            // Laid out by bindings rather than a Column: a positioner measures itself only when
            // the window polishes, so cards made while the panel was hidden were placed by the
            // list at a height they did not keep.
            Item {
                id: column
                x: row.contentHorizontalPadding
                y: Math.max(row.contentVerticalPadding, (parent.height - implicitHeight) / 2)
                width: parent.width - 2 * row.contentHorizontalPadding
                height: implicitHeight
                implicitHeight: header.height + preview.height

                Item {
                    id: header
                    objectName: "header"
                    visible: card.hasHeader
                    width: headerText.width + (lock.visible ? 4 + lock.width : 0)
                    height: visible ? Math.max(headerText.implicitHeight, lock.implicitHeight) + 4 : 0
                    Text {
                        id: headerText
                        objectName: "headerText"
                        y: (parent.height - 4 - height) / 2
                        Accessible.ignored: true
                        text: card.headerText
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: DesignSystem.secondaryText
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, column.width - 16)
                    }
                    SymbolImage {
                        id: lock
                        objectName: "lock"
                        x: headerText.width + 4
                        y: (parent.height - 4 - height) / 2
                        visible: card.showsLock
                        name: "lock.fill"
                        size: 8
                        color: DesignSystem.secondaryText
                    }
                }

                Loader {
                    id: preview
                    objectName: "preview"
                    y: header.height
                    width: column.width
                    sourceComponent: card.previewKind === "gifLink" ? gifLinkPreview
                                   : card.previewKind === "gifBytes" ? gifFilePreview
                                   : card.previewKind === "image" ? imagePreview
                                   : card.previewKind === "none" ? null
                                   : textPreview
                }
            }
        }

        Component {
            id: textPreview
            Text {
                objectName: "previewText"
                Accessible.ignored: true
                text: card.displayText
                width: column.width
                font.pixelSize: card.textSize
                color: card.previewKind === "link" ? DesignSystem.urlText : DesignSystem.primaryText
                wrapMode: Text.Wrap
                maximumLineCount: card.lineLimit
                elide: Text.ElideRight
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
            }
        }
        Component {
            id: gifLinkPreview
            Item {
                implicitHeight: gifLink.implicitHeight + 8
                GifURLThumbnailView {
                    id: gifLink
                    objectName: "gifLinkView"
                    y: 4
                    urlString: card.gifURLString
                    maxHeight: card.previewMaxHeight
                    playing: row.playing
                    width: implicitWidth
                    height: implicitHeight
                }
            }
        }
        Component {
            id: gifFilePreview
            Item {
                implicitHeight: gifFile.implicitHeight + 8
                GifCardThumbnailView {
                    id: gifFile
                    objectName: "gifFileView"
                    y: 4
                    filePath: card.gifFilePath
                    maxHeight: card.previewMaxHeight
                    playing: row.playing
                    width: implicitWidth
                    height: implicitHeight
                }
            }
        }
        Component {
            id: imagePreview
            Item {
                implicitHeight: thumbnail.failed ? 0 : thumbnail.implicitHeight + 8
                ThumbnailView {
                    id: thumbnail
                    objectName: "imageView"
                    y: 4
                    width: parent.width
                    height: implicitHeight
                    path: card.imagePath
                    maxHeight: card.previewMaxHeight
                    radius: 6
                }
            }
        }

        // Options button over the marks.
        Item {
            id: trailing
            objectName: "trailing"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.max(26, marks.implicitWidth) + row.trailingPadding
            implicitHeight: 2 * row.trailingVerticalPadding + 26 + 8 + marks.height

            SymbolImage { id: markHeight; visible: false; name: "star"; size: 12 }

            Item {
                id: options
                objectName: "optionsButton"
                anchors.right: parent.right
                anchors.rightMargin: row.trailingPadding
                y: row.trailingVerticalPadding
                width: 26
                height: 26
                opacity: card.showsOptions ? 1 : 0
                Behavior on opacity { QuickAnimation {} }

                SymbolImage {
                    anchors.centerIn: parent
                    name: card.optionsSymbol
                    size: card.optionsSymbolSize
                    font.weight: Font.Medium
                    color: DesignSystem.secondaryText
                }
                MouseArea {
                    id: optionsArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onPressed: (mouse) => card.pressBegan(mouse.modifiers)
                    onClicked: card.optionsClicked()
                }
                PointingHandModifier { anchors.fill: parent; hovered: optionsArea.containsMouse }
                DesignToolTip {
                    shown: optionsArea.containsMouse && card.showsOptions
                    text: card.optionsTooltip
                }
                Accessible.role: Accessible.Button
                Accessible.name: card.optionsTooltip
                Accessible.onPressAction: card.optionsClicked()
            }

            // As high as a mark even when none shows, so hovering never resizes the card.
            Row {
                id: marks
                height: markHeight.implicitHeight
                anchors.right: parent.right
                anchors.rightMargin: row.trailingPadding
                anchors.bottom: parent.bottom
                anchors.bottomMargin: row.trailingVerticalPadding
                spacing: 12

                MarkButton {
                    objectName: "eyeMark"
                    visible: card.showsEye
                    symbol: card.eyeSymbol
                    tint: card.isRevealed ? DesignSystem.accent : DesignSystem.secondaryText
                    tooltip: card.eyeTooltip
                    onClicked: card.eyeClicked()
                }
                MarkButton {
                    objectName: "starMark"
                    shown: card.showsStar
                    symbol: card.starSymbol
                    // The system yellow of each appearance.
                    tint: card.isFavorite ? (DesignSystem.isDark ? "#ffd60a" : "#ffcc00") : DesignSystem.secondaryText
                    tooltip: card.starTooltip
                    onClicked: card.starClicked()
                }
                MarkButton {
                    objectName: "pinMark"
                    shown: card.showsPin
                    symbol: card.pinSymbol
                    tint: card.isPinned ? DesignSystem.pinActive : DesignSystem.secondaryText
                    tooltip: card.pinTooltip
                    onClicked: card.pinClicked()
                }
            }
        }

        // The card is one element for assistive technology.
        Accessible.role: Accessible.Button
        Accessible.name: card.rowAccessibilityLabel
        Accessible.description: card.rowAccessibilityHint
        Accessible.selectable: true
        Accessible.selected: row.isInMultiSelect
        Accessible.onPressAction: card.contentClicked()
    }

    component MarkButton: Item {
        id: mark
        property bool shown: true
        property string symbol
        property color tint
        property string tooltip
        signal clicked()

        width: glyph.implicitWidth
        height: glyph.implicitHeight
        opacity: shown ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity { QuickAnimation {} }

        SymbolImage {
            id: glyph
            name: mark.symbol
            size: 12
            color: mark.tint
        }
        MouseArea {
            id: markArea
            anchors.fill: parent
            anchors.margins: -3
            hoverEnabled: true
            enabled: mark.shown
            onPressed: (mouse) => card.pressBegan(mouse.modifiers)
            onClicked: mark.clicked()
        }
        PointingHandModifier { anchors.fill: parent; hovered: markArea.containsMouse }
        DesignToolTip {
            shown: markArea.containsMouse
            text: tooltip
        }
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Accessible.onPressAction: mark.clicked()
    }

    // The card's menu, made at the first secondary click and built from the model's entries
    // each time it opens.
    property Menu contextMenu: null
    Component {
        id: menuComponent
        Menu {
            objectName: "contextMenu"
            // Drawn from the design system: the control style's own palette follows the system,
            // not the panel's appearance.
            margins: 4
            padding: 4
            background: Rectangle {
                implicitWidth: 200
                radius: 6
                color: Qt.rgba(DesignSystem.panelBackground.r, DesignSystem.panelBackground.g,
                               DesignSystem.panelBackground.b, 1)
                border.width: 1
                border.color: DesignSystem.panelBorder
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1
                    radius: 5
                    color: DesignSystem.cardBackground
                }
            }

            function openAt(item, x, y) {
                while (count > 0)
                    takeItem(0).destroy()
                const entries = card.contextMenuEntries
                for (let i = 0; i < entries.length; ++i) {
                    const entry = entries[i]
                    if (entry.kind === "divider")
                        addItem(separatorEntry.createObject(null))
                    else
                        addItem(actionEntry.createObject(null, {
                            text: entry.text, symbol: entry.symbol, entryAction: entry.action, destructive: entry.destructive }))
                }
                popup(item, x, y)
            }
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.12)
            }
        }
    }
    Component {
        id: actionEntry
        MenuItem {
            id: entryItem
            property string symbol
            property string entryAction
            property bool destructive
            objectName: "menu_" + entryAction
            onTriggered: card.triggerMenuEntry(entryAction)
            readonly property color ink: highlighted ? "white"
                                         : destructive ? DesignSystem.destructive : DesignSystem.primaryText
            background: Rectangle {
                implicitWidth: 192
                implicitHeight: 28
                radius: 4
                color: entryItem.highlighted ? (entryItem.destructive ? DesignSystem.destructive : DesignSystem.accent)
                                             : "transparent"
            }
            contentItem: Row {
                spacing: 8
                leftPadding: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: entryItem.symbol
                    size: 13
                    color: entryItem.ink
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entryItem.text
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: entryItem.ink
                }
            }
        }
    }
}
