import QtQuick
import Pastrelo

// Title, count chip and search row of a media tab; a trailing slot takes the tab's own button.
Column {
    id: header

    required property MediaGridTabModel tab
    required property string title
    required property string placeholder
    property string searchAccessibleName: ""
    // The search row's look, where a tab's differs from the history's.
    property alias searchFill: search.fillColor
    property alias searchRadius: search.radius
    property alias searchBorderWidth: search.borderWidth
    default property alias trailing: trailingSlot.data
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 8
    topPadding: 12
    bottomPadding: 10
    leftPadding: 14
    rightPadding: 14

    Item {
        width: header.width - 28
        height: Math.max(titleRow.height, trailingSlot.childrenRect.height)
        Row {
            id: titleRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "tabTitle"
                text: header.title
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: DesignSystem.primaryText
            }
            Rectangle {
                objectName: "countChip"
                visible: header.tab.totalCount > 0
                anchors.verticalCenter: parent.verticalCenter
                width: count.implicitWidth + 12
                height: count.implicitHeight + 4
                radius: height / 2
                color: header.tint(DesignSystem.primaryText, 0.06)
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: header.tab.totalCount
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: DesignSystem.secondaryText
                }
            }
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    ClipboardSearchField {
        id: search
        objectName: "searchField"
        width: header.width - 28
        text: header.tab.searchQuery
        onEdited: (text) => header.tab.searchQuery = text
        placeholderText: header.placeholder
        accessibleName: header.searchAccessibleName || header.placeholder
        accessibleHint: ""
        clearAccessibleName: "Clear search"
    }
}
