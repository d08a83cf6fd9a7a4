import QtQuick
import QtQuick.Shapes

// The welcome page's picture: the mascot in the middle, four sample cards around it joined
// by dashed curves, a few specks. Positions are centres on a 400 × 240 canvas.
Item {
    id: hero

    property real iconScale: 1
    property real iconOpacity: 1
    property real faceOpacity: 1
    property var faceMotion
    property real cardsOpacity: 1
    property real cardsOffset: 0

    width: 400
    height: 240

    component Speck: Rectangle {
        property real cx
        property real cy
        property real diameter: 3
        x: cx - diameter / 2
        y: cy - diameter / 2
        width: diameter
        height: diameter
        radius: diameter / 2
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    component Plus: OnboardingText {
        property real cx
        property real cy
        x: cx - width / 2
        y: cy - height / 2
        text: "+"
        design: "default"
        weight: Font.Light
        ink: 0.3
    }
    component Card: FloatingCardView {
        property real cx
        property real cy
        x: cx - width / 2
        y: cy - height / 2
    }

    Shape {
        anchors.fill: parent
        opacity: hero.cardsOpacity
        ShapePath {
            strokeColor: Qt.rgba(0, 0, 0, 0.15)
            strokeWidth: 1.5
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            strokeStyle: ShapePath.DashLine
            dashPattern: [4 / 1.5, 4 / 1.5] // in stroke widths: 4 points on, 4 off
            startX: 155; startY: 100
            PathQuad { x: 100; y: 70; controlX: 120; controlY: 100 }
            PathMove { x: 155; y: 140 }
            PathQuad { x: 100; y: 170; controlX: 120; controlY: 140 }
            PathMove { x: 245; y: 100 }
            PathQuad { x: 300; y: 70; controlX: 280; controlY: 100 }
            PathMove { x: 245; y: 140 }
            PathQuad { x: 300; y: 170; controlX: 280; controlY: 140 }
        }
    }

    Item {
        anchors.fill: parent
        opacity: hero.cardsOpacity
        Speck { cx: 80; cy: 30 }
        Speck { cx: 340; cy: 190; diameter: 4 }
        Plus { cx: 130; cy: 20; size: 12 }
        Plus { cx: 280; cy: 210; size: 14 }
        Speck { cx: 100; cy: 130 }
        Speck { cx: 300; cy: 80 }
    }

    Item {
        anchors.fill: parent
        opacity: hero.cardsOpacity
        transform: Translate { y: hero.cardsOffset }
        Card { cx: 90; cy: 60; title: "Text"; iconName: "T"; isSystemIcon: false }
        Card { cx: 90; cy: 180; title: "Image"; iconName: "photo.fill" }
        Card { cx: 310; cy: 60; title: "Link"; subtitle: "https://"; iconName: "link" }
        Card { cx: 310; cy: 180; title: "File"; subtitle: ".pdf"; iconName: "doc.fill" }
    }

    Item {
        x: 200 - width / 2
        y: 120 - height / 2
        width: mascot.width
        height: mascot.height
        scale: hero.iconScale
        opacity: hero.iconOpacity
        ClipboardIconView {
            id: mascot
            faceOpacity: hero.faceOpacity
            faceMotion: hero.faceMotion
        }
    }
}
