import QtQuick

// One of the panel's two content slots: fades in while it holds the selected tab's view, fades
// out otherwise and then lets its view go.
Loader {
    id: slot

    property bool front: false

    anchors.fill: parent
    opacity: front ? 1 : 0
    visible: opacity > 0
    z: front ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: 150
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    function unload() {
        source = ""
        sourceComponent = null
    }

    onOpacityChanged: {
        if (opacity === 0 && !front)
            unload()
    }
}
