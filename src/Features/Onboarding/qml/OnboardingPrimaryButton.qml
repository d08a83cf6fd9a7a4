import QtQuick

// The black forward button of a slide: text and arrow in white. The slide's model decides its
// scale (press over hover over resting) and hover amount; this lays them out and animates them.
Item {
    id: button

    required property QtObject slide
    objectName: "forwardButton" + slide.page
    property string title
    property real fontSize: 15
    property real arrowSize: 14
    property real fixedWidth: 0 // 0: the label's width plus horizontalPadding
    property real fixedHeight: 0
    property real horizontalPadding: 34
    property real verticalPadding: 12
    property real cornerRadius: 10
    property real hoverShadowStrength: 0.15
    property real shadowBlur: 8
    property real shadowY: 4
    property real hoverBrightness: 0.05
    property real hoverOpacity: 1

    readonly property var look: slide.look
    property real hover: look.values.buttonHover
    Behavior on hover { OnboardingMotion { motion: button.look.motions.buttonHover } }

    implicitWidth: fixedWidth > 0 ? fixedWidth : label.implicitWidth + 2 * horizontalPadding
    implicitHeight: fixedHeight > 0 ? fixedHeight : label.implicitHeight + 2 * verticalPadding
    width: implicitWidth
    height: implicitHeight

    scale: look.values.buttonScale
    Behavior on scale { OnboardingMotion { motion: button.look.motions.buttonScale } }
    property real entranceOpacity: look.values.buttonOpacity
    Behavior on entranceOpacity { OnboardingMotion { motion: button.look.motions.buttonOpacity } }
    opacity: entranceOpacity * (1 - (1 - hoverOpacity) * hover)

    OnboardingShadow {
        cornerRadius: button.cornerRadius
        blur: button.shadowBlur
        offsetY: button.shadowY
        strength: button.hoverShadowStrength * button.hover
    }
    Rectangle {
        anchors.fill: parent
        radius: button.cornerRadius
        readonly property real lift: button.hoverBrightness * button.hover
        color: Qt.rgba(lift, lift, lift, 1)
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 8
        OnboardingText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            size: button.fontSize
            weight: Font.Bold
            color: "white"
        }
        OnboardingSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.right"
            size: button.arrowSize
            color: "white"
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.slide.pressButton()

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onContainsMouseChanged: button.slide.setButtonHovered(containsMouse)
        onClicked: button.slide.pressButton()
    }
    OnboardingKeyFocus {
        radius: button.cornerRadius
        onActivated: button.slide.pressButton()
    }
}
