import QtQuick
import QtQuick.Controls
import Pastrelo

// The adaptive, virtualised grid of media tiles: as many 160-200 point columns, 10 apart, as
// the width allows, centred; only the tiles in view (and a row ahead) exist, and only those in
// view play their GIFs.
Item {
    id: grid

    required property MediaGridTabModel tab
    property bool isSelectionMode: false
    property bool isGifTab: false
    property real bottomPadding: 10

    signal tileClicked(string itemId, int modifiers)

    readonly property real available: width - 24
    readonly property int columns: tab.columnCount(available)
    readonly property real columnWidth: tab.columnWidth(available)
    readonly property real gap: tab.columnSpacing()

    readonly property GridView view: gridView

GridView {
    id: gridView
    anchors.top: parent.top
    anchors.bottom: parent.bottom
    // Exactly the columns wide, centred; the last cell's trailing gap hangs over the edge.
    width: grid.columns * cellWidth
    x: Math.round((grid.width - (grid.columns * grid.columnWidth + (grid.columns - 1) * grid.gap)) / 2)
    model: grid.tab.items
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cellWidth: grid.columnWidth + grid.gap
    cellHeight: 146 + grid.gap
    topMargin: 10
    bottomMargin: grid.bottomPadding
    cacheBuffer: cellHeight
    reuseItems: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: Item {
        id: cell
        required property int index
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
        property bool pooled: false
        GridView.onPooled: pooled = true
        GridView.onReused: pooled = false

        objectName: "mediaCell" + index
        width: grid.columnWidth
        height: tile.implicitHeight

        MediaGridCard {
            id: tile
            objectName: "mediaCard"
            anchors.fill: parent
            itemId: cell.itemId
            thumbnail: cell.thumbnail
            imagePath: cell.imagePath
            gifLink: cell.gifLink
            isFavorite: cell.isFavorite
            kindLabel: cell.kindLabel
            timeText: cell.timeText
            accessibleLabel: cell.accessibleLabel
            accessibleHint: cell.accessibleHint
            isSelected: cell.isSelected
            isSelectionMode: grid.isSelectionMode
            isGifTab: grid.isGifTab
            onScreen: !cell.pooled && cell.y + cell.height > gridView.contentY && cell.y < gridView.contentY + gridView.height
            onClicked: (modifiers) => grid.tileClicked(cell.itemId, modifiers)
            onFavorite: grid.tab.toggleFavorite(cell.itemId)
            onDeleteItem: grid.tab.deleteItem(cell.itemId)
        }
    }
}
}
