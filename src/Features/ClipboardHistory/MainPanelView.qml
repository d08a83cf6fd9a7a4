import QtQuick
import QtQuick.Window
import Pastrelo

// The panel's root view: the tab strip over the selected tab's content, on the panel material.
// Built once per run and shown again at every opening; its state is in MainPanelViewModel.
Item {
    id: root

    required property QtObject store
    readonly property MainPanelViewModel viewModel: panelModel
    readonly property ClipboardHistoryViewModel historyViewModel: historyModel
    // The shown tab's case name, for whoever inspects the panel.
    readonly property string selectedTabName: panelModel.selectedTabKey

    ClipboardHistoryViewModel {
        id: historyModel
        store: root.store
    }

    MainPanelViewModel {
        id: panelModel
        historyViewModel: historyModel
        onEntranceRequested: root.playEntrance()
    }

    // Everything drawn in this engine follows the theme the panel is drawn in.
    Binding {
        target: DesignSystem
        property: "preferredScheme"
        value: panelModel.colorScheme
    }
    // Without a compositing manager the window itself is the opaque panel background, so the
    // entrance fades the content in over it instead of over black.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: DesignSystem.translucent ? "transparent" : DesignSystem.panelBackground
    }

    function playEntrance() {
        entrance.stop()
        DesignSystem.refreshTranslucency()
        panel.opacity = 0
        panel.blur = 10
        panel.scale = 0.92
        entrance.start()
        // Whatever Tab last reached, typing into a new opening goes to the shown tab.
        if (content.front)
            content.front.focusFirstControl()
    }

    Component.onCompleted: panelModel.viewAppeared()

    Item {
        id: panel
        objectName: "panelBody"

        property real blur: 10

        anchors.fill: parent
        opacity: 0
        scale: 0.92
        // Only while it is blurred, and only where a graphics processor draws it: on the
        // processor its passes made the first frame of each opening twice as slow.
        readonly property bool drawsOnCpu: GraphicsInfo.api === GraphicsInfo.Software
                                           || (root.Window.window !== null && root.Window.window.drawsOnCpu === true)
        // The blur's effects library (and the shader compiler it loads) is read only once the
        // window knows that a graphics processor draws it; elsewhere it is never needed.
        readonly property bool blurDrawn: !drawsOnCpu && root.Window.window !== null
                                          && root.Window.window.rendererKnown === true
        property Component blurEffect: null
        onBlurDrawnChanged: {
            if (blurDrawn && blurEffect === null)
                blurEffect = Qt.createComponent("PanelBlur.qml", Component.Asynchronous)
        }
        layer.enabled: blur > 0.5 && opacity > 0 && blurDrawn && blurEffect !== null
                       && blurEffect.status === Component.Ready
        layer.effect: blurEffect

        Rectangle {
            anchors.fill: parent
            color: DesignSystem.panelBackground
            radius: DesignSystem.translucent ? 12 : 0
        }

        PanelTabBar {
            id: tabBar
            objectName: "tabBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            model: panelModel.tabBar
        }

        // The selected tab's view. Each selection gets a fresh view in one of two slots; the old
        // one fades out and is then destroyed, so a tab's own state ends when it is left.
        Item {
            id: content
            objectName: "tabContent"

            property Loader front: null
            // The history is built with the panel; every other tab's view is compiled only when
            // the tab is first chosen, so a start does not pay for views it may never show.
            readonly property var views: ({
                favorites: { file: "../Favorites/FavoritesView.qml", takesStore: true },
                emoji: { file: "../Emoji/EmojiPickerView.qml", takesStore: false },
                gif: { file: "../GIF/GifPickerView.qml", takesStore: true },
                image: { file: "../Images/ImagesView.qml", takesStore: true },
                kaomoji: { file: "../Kaomoji/KaomojiPickerView.qml", takesStore: false },
                symbols: { file: "../Symbols/SymbolsPickerView.qml", takesStore: false },
            })

            function show(key) {
                const next = front === slotA ? slotB : slotA
                next.unload()
                if (key === "clipboard")
                    next.sourceComponent = historyView
                else
                    next.setSource(Qt.resolvedUrl(views[key].file), views[key].takesStore ? { store: root.store } : {})
                front = next
            }

            anchors.top: tabBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true

            Component.onCompleted: show(panelModel.selectedTabKey)

            Connections {
                target: panelModel
                function onSelectedTabChanged() { content.show(panelModel.selectedTabKey) }
            }

            TabContentSlot { id: slotA; front: content.front === slotA }
            TabContentSlot { id: slotB; front: content.front === slotB }
        }
    }

    Component { id: historyView; ClipboardHistoryView { store: root.store; viewModel: historyModel } }

    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

    ParallelAnimation {
        id: entrance
        NumberAnimation {
            target: panel; property: "opacity"; to: 1; duration: 180
            easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOut
        }
        NumberAnimation {
            target: panel; property: "blur"; to: 0; duration: 180
            easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOut
        }
        NumberAnimation {
            target: panel; property: "scale"; to: 1
            duration: DesignSystem.springDuration(0.35, 0.65)
            easing: DesignSystem.spring(0.35, 0.65)
        }
    }
}
