import QtQuick

// Animates a look value the way the model says its latest change should move:
// `motion` is {duration, bezier} (0 ms: at once).
NumberAnimation {
    property var motion

    duration: motion ? motion.duration : 0
    easing.type: Easing.BezierSpline
    easing.bezierCurve: motion ? motion.bezier : [0.333, 0.333, 0.667, 0.667, 1, 1]
}
