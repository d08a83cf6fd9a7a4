import QtQuick

// The quick timing of selection steps, tab switches and controls that follow the pointer:
// ease-in-out over 0.15 s. Behavior on opacity { QuickAnimation {} }
NumberAnimation {
    duration: 150
    easing.type: Easing.BezierSpline
    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
}
