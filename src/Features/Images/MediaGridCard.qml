import QtQuick
import Pastrelo

// The tile of one copied image or GIF: thumbnail, source and time; lifts on hover with a star
// and a trash button, and in the images tab shows its selection with a badge and a tint.
// The whole tile is one button; its rules are in MediaGridCardModel and the grid's roles.
Item {
    id: tile

    required property string itemId
    required property string thumbnail
    required property string imagePath
    required property string gifLink
    required property bool isFavorite
    required property string kindLabel
    required property string timeText
    required property string accessibleLabel
    required property string accessibleHint
    required property bool isSelected
    property bool isSelectionMode: false
    property bool isGifTab: false
    // False while the grid holds the tile beyond its edges: GIFs stop.
    property bool onScreen: true

    signal clicked(int modifiers)
    signal favorite()
    signal deleteItem()

    readonly property MediaGridCardModel cardModel: card
    readonly property bool hovered: hover.hovered
    readonly property var hoverSpring: DesignSystem.spring(0.2, 0.7)
    readonly property int hoverDuration: DesignSystem.springDuration(0.2, 0.7)
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    implicitWidth: 180
    implicitHeight: 6 + 110 + 6 + info.height + 2 + 6

    MediaGridCardModel {
        id: card
        isGifTab: tile.isGifTab
        isHovered: tile.hovered
        isSelected: tile.isSelected
        isSelectionMode: tile.isSelectionMode
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    Accessible.description: accessibleHint
    Accessible.selectable: !isGifTab
    Accessible.selected: isSelected && !isGifTab
    Accessible.onPressAction: tile.clicked(0)

    // Under the content, so the hover buttons take their own clicks.
    MouseArea {
        objectName: "tileArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: (mouse) => tile.clicked(mouse.modifiers)
    }

    Item {
        id: body
        anchors.fill: parent
        scale: card.scale
        Behavior on scale { NumberAnimation { duration: tile.hoverDuration; easing: tile.hoverSpring } }

        CardShadow {
            anchors.fill: parent
            radius: 8
            shadow: card.look === "rest" ? DesignSystem.cardShadow : DesignSystem.cardSelectedShadow
        }
        Rectangle {
            objectName: "cardFill"
            anchors.fill: parent
            radius: 8
            color: card.look === "selected" ? DesignSystem.selectedBackground
                 : card.look === "hover" ? DesignSystem.cardHover : DesignSystem.cardBackground
            Behavior on color { ColorAnimation { duration: tile.hoverDuration } }
            Rectangle {
                anchors.fill: parent
                radius: 8
                visible: card.look === "selected"
                color: tile.tint(DesignSystem.accent, 0.06)
            }
        }
        Rectangle {
            objectName: "cardBorder"
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: card.borderWidth
            border.color: card.look === "selected" ? DesignSystem.selectedBorder
                                                   : tile.tint(DesignSystem.primaryText, card.borderOpacity)
        }

        // Media area.
        Item {
            id: media
            objectName: "media"
            x: 6; y: 6
            width: parent.width - 12
            height: 110
            clip: true

            Rectangle {
                objectName: "placeholder"
                anchors.fill: parent
                radius: 6
                color: tile.tint(DesignSystem.primaryText, 0.04)
            }
            Loader {
                anchors.centerIn: parent
                width: parent.width
                height: 100
                sourceComponent: tile.thumbnail === "gifLink" ? gifLinkThumb
                               : tile.thumbnail === "gifBytes" ? gifFileThumb
                               : tile.thumbnail === "image" ? imageThumb
                               : tile.thumbnail === "symbol" ? symbolThumb
                               : tile.thumbnail === "masked" ? maskedThumb : null
            }

            // Hover buttons: a click on them is not a click on the tile.
            Row {
                objectName: "hoverButtons"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                spacing: 4
                opacity: card.showsHoverButtons ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: tile.hoverDuration } }
                Repeater {
                    model: [
                        { name: "star", symbol: tile.isFavorite ? "star.fill" : "star", colour: tile.isFavorite ? "#ffcc00" : "white" },
                        { name: "trash", symbol: "trash", colour: "white" },
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: modelData.name + "Button"
                        width: 22; height: 22; radius: 11
                        color: Qt.rgba(0, 0, 0, 0.6)
                        Accessible.ignored: true
                        SymbolImage { anchors.centerIn: parent; name: modelData.symbol; size: 10; color: modelData.colour }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: modelData.name === "star" ? tile.favorite() : tile.deleteItem()
                        }
                    }
                }
            }

            SymbolImage {
                objectName: "selectionBadge"
                visible: card.showsBadge
                x: 6; y: 6
                name: card.badgeSymbol
                size: 16
                font.weight: Font.DemiBold
                color: tile.isSelected ? DesignSystem.accent : Qt.rgba(1, 1, 1, 0.85)
                style: Text.Outline
                styleColor: Qt.rgba(0, 0, 0, 0.25)
            }
        }

        // Info row.
        Item {
            id: info
            x: 6 + 4
            y: media.y + media.height + 6
            width: parent.width - 12 - 8
            height: Math.max(kind.implicitHeight, time.implicitHeight)
            Text {
                id: kind
                objectName: "kindLabel"
                anchors.left: parent.left
                anchors.right: time.left
                anchors.rightMargin: 6
                text: tile.kindLabel
                textFormat: Text.PlainText
                font.pointSize: 8.5 * 0.75
                font.weight: Font.DemiBold
                color: DesignSystem.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                id: time
                objectName: "timeText"
                anchors.right: parent.right
                text: tile.timeText
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: DesignSystem.secondaryText
                Accessible.ignored: true
            }
        }
    }

    HoverHandler { id: hover }
    PointingHandModifier { anchors.fill: parent; hovered: tile.hovered }

    Component {
        id: gifLinkThumb
        GifURLThumbnailView {
            objectName: "gifLinkView"
            urlString: tile.gifLink
            maxHeight: 100
            playing: tile.onScreen
        }
    }
    Component {
        id: gifFileThumb
        GifCardThumbnailView {
            objectName: "gifFileView"
            filePath: tile.imagePath
            maxHeight: 100
            playing: tile.onScreen
        }
    }
    Component {
        id: imageThumb
        // Decoded at the shown height off the main thread; nothing when it cannot be read.
        ThumbnailView {
            objectName: "imageView"
            path: tile.imagePath
            maxHeight: 100
            radius: 4
            centred: true
        }
    }
    Component {
        id: symbolThumb
        SymbolImage { objectName: "noPathSymbol"; name: card.noPathSymbol; size: 24; color: DesignSystem.tabInactive }
    }
    Component {
        id: maskedThumb
        SymbolImage { objectName: "maskedSymbol"; name: "lock.fill"; size: 22; color: DesignSystem.tabInactive }
    }
}
