import QtQuick
import Pastrelo

// The GIF tab: copied GIF files and GIF links as a grid; a click always pastes.
Item {
    id: view

    required property QtObject store
    readonly property GifPickerViewModel viewModel: gifs

    GifPickerViewModel {
        id: gifs
        store: view.store
    }

    MediaTabHeader {
        id: header
        width: parent.width
        tab: gifs
        title: "GIFs"
        placeholder: "Search copied GIFs..."
        searchAccessibleName: "Search GIFs"
        searchFill: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.05)
        searchRadius: 6
        searchBorderWidth: 0
    }

    Rectangle {
        id: divider
        y: header.height
        x: 12
        width: parent.width - 24
        height: 1
        color: DesignSystem.panelBorder
        opacity: 0.5
    }

    Item {
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        MediaEmptyState {
            objectName: "emptyState"
            anchors.centerIn: parent
            visible: gifs.content === "empty"
            symbol: "play.rectangle.on.rectangle"
            symbolSize: 38
            title: "No copied GIFs yet"
            line: "Animated GIFs copied from\nwebpages or apps will appear here."
        }
        MediaEmptyState {
            objectName: "noResultsState"
            anchors.centerIn: parent
            visible: gifs.content === "noResults"
            symbol: "magnifyingglass"
            symbolSize: 36
            title: "No matching GIFs"
            line: "Try another search term."
        }
        MediaGrid {
            objectName: "mediaGrid"
            anchors.fill: parent
            visible: gifs.content === "grid"
            tab: gifs
            isGifTab: true
            onTileClicked: (itemId) => gifs.click(itemId)
        }
    }
}
