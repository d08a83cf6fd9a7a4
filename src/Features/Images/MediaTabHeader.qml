import QtQuick
import QtQuick.Controls
import Pastrelo

// Title, count chip and search row of a media tab; a trailing slot takes the tab's own button.
Column {
    id: header

    required property MediaGridTabModel tab
    required property string title
    required property string placeholder
    property string searchAccessibleName: ""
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

    Rectangle {
        width: header.width - 28
        height: field.implicitHeight + 12
        radius: 8
        color: header.tint(DesignSystem.primaryText, 0.05)
        border.width: 0.5
        border.color: header.tint(DesignSystem.primaryText, 0.06)
        SymbolImage {
            id: glass
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            color: DesignSystem.secondaryText
        }
        // A clipboard owner that never answers must not freeze the panel through this field.
        TextInputClipboardGuard {
            target: field
        }
        TextField {
            id: field
            objectName: "searchField"
            anchors.left: glass.right
            anchors.leftMargin: 4
            anchors.right: clear.left
            anchors.verticalCenter: parent.verticalCenter
            background: null
            padding: 0
            font.pixelSize: 13
            color: DesignSystem.primaryText
            placeholderText: header.placeholder
            placeholderTextColor: DesignSystem.secondaryText
            text: header.tab.searchQuery
            onTextEdited: header.tab.searchQuery = text
            Accessible.name: header.searchAccessibleName || header.placeholder
        }
        SymbolImage {
            id: clear
            objectName: "clearSearch"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: header.tab.searchQuery.length > 0
            width: visible ? implicitWidth : 0
            name: "xmark.circle.fill"
            color: DesignSystem.secondaryText
            Accessible.ignored: false
            Accessible.role: Accessible.Button
            Accessible.name: "Clear search"
            Accessible.onPressAction: header.tab.searchQuery = ""
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: header.tab.searchQuery = "" }
        }
    }
}
