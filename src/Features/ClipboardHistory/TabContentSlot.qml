import QtQuick
import QtQuick.Window
import Pastrelo

// One of the panel's two content slots: fades in while it holds the selected tab's view, fades
// out otherwise and then lets its view go.
Loader {
    id: slot

    property bool front: false

    anchors.fill: parent
    // A Loader is a focus scope: without the focus, the keys of its view (Escape, Return, typing
    // into the search) never reach it until something in it is clicked.
    focus: front
    opacity: front ? 1 : 0
    visible: opacity > 0
    z: front ? 1 : 0

    Behavior on opacity {
        QuickAnimation {}
    }

    // Gives the keyboard to the view's first control (its search field), or to the view itself
    // when it has none.
    function focusFirstControl() {
        forceActiveFocus()
        if (!item)
            return
        // A view that names its own focused control (its search field) keeps it.
        const current = slot.Window.activeFocusItem
        if (current && current !== item && holds(current))
            return
        const first = item.nextItemInFocusChain(true)
        if (holds(first))
            first.forceActiveFocus()
    }

    function holds(target) {
        for (let up = target; up; up = up.parent) {
            if (up === item)
                return true
        }
        return false
    }

    function unload() {
        source = ""
        sourceComponent = null
    }

    // The view has left the panel, although it is still drawn while it fades. However a tab is
    // shown (a click on its button, a key, the start), the keyboard goes to its search field.
    onFrontChanged: {
        if (!front && item && typeof item.disappeared === "function")
            item.disappeared()
        if (front && item)
            focusFirstControl()
    }
    onLoaded: if (front) focusFirstControl()
    // An item becomes able to hold the focus once it is drawn: its fade-in starts invisible.
    onVisibleChanged: if (visible && front && item) focusFirstControl()

    onOpacityChanged: {
        if (opacity === 0 && !front)
            unload()
    }
}
