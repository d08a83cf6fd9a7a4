import QtQuick
import QtQuick.Controls
import Pastrelo

// A GIF known by its link: shown at once when cached, else a rounded placeholder with a
// spinner while it downloads and the film symbol when it could not be had.
Item {
    id: view

    required property string urlString
    required property real maxHeight
    property bool playing: true

    readonly property GifURLThumbnailModel linkState: link

    implicitWidth: link.hasData ? thumbnail.implicitWidth : link.placeholderWidth
    implicitHeight: maxHeight

    GifURLThumbnailModel {
        id: link
        urlString: view.urlString
        maxHeight: view.maxHeight
        // Each time it comes into view counts as an appearance.
        active: view.visible && view.playing
    }

    GifCardThumbnailView {
        id: thumbnail
        anchors.centerIn: parent
        visible: link.hasData
        gifData: link.gifData
        maxHeight: view.maxHeight
        playing: view.playing
    }

    Item {
        objectName: "gifPlaceholder"
        anchors.centerIn: parent
        width: link.placeholderWidth
        height: view.maxHeight
        visible: !link.hasData

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(DesignSystem.primaryText.r, DesignSystem.primaryText.g, DesignSystem.primaryText.b, 0.04)
        }
        BusyIndicator {
            objectName: "gifSpinner"
            anchors.centerIn: parent
            visible: link.isLoading
            running: visible
            scale: 0.6
        }
        SymbolImage {
            objectName: "gifFailed"
            anchors.centerIn: parent
            visible: !link.isLoading
            name: "film"
            size: 16
            color: DesignSystem.secondaryText
        }
    }
}
