import QtQuick
import Pastrelo

// The favourites tab on the panel's background, as the panel shows it, in a chosen appearance.
Rectangle {
    id: root

    required property QtObject store
    property int scheme: 1 // Appearance.Scheme: followSystem, light, dark
    readonly property Item tab: favorites

    width: 420
    height: 514
    color: DesignSystem.panelBackground

    Binding {
        target: DesignSystem
        property: "preferredScheme"
        value: root.scheme
    }

    FavoritesView {
        id: favorites
        anchors.fill: parent
        store: root.store
    }
}
