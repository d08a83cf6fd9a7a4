import QtQuick

// Page 2: the open shortcut, pressed key by key, and the panel it opens.
Item {
    id: page

    required property QtObject viewModel
    required property QtObject slide
    readonly property var look: slide.look

    property real headingOpacity: look.values.headingOpacity
    Behavior on headingOpacity { OnboardingMotion { motion: page.look.motions.headingOpacity } }
    property real headingOffset: look.values.headingOffset
    Behavior on headingOffset { OnboardingMotion { motion: page.look.motions.headingOffset } }
    property real subtitleOpacity: look.values.subtitleOpacity
    Behavior on subtitleOpacity { OnboardingMotion { motion: page.look.motions.subtitleOpacity } }
    property real subtitleOffset: look.values.subtitleOffset
    Behavior on subtitleOffset { OnboardingMotion { motion: page.look.motions.subtitleOffset } }
    property real arrowOpacity: look.values.arrowOpacity
    Behavior on arrowOpacity { OnboardingMotion { motion: page.look.motions.arrowOpacity } }
    property real arrowOffset: look.values.arrowOffset
    Behavior on arrowOffset { OnboardingMotion { motion: page.look.motions.arrowOffset } }
    property real mockupOpacity: look.values.mockupOpacity
    Behavior on mockupOpacity { OnboardingMotion { motion: page.look.motions.mockupOpacity } }
    property real mockupScale: look.values.mockupScale
    Behavior on mockupScale { OnboardingMotion { motion: page.look.motions.mockupScale } }

    component Cap: ShortcutKeyView {
        id: cap
        property string key // "cmd" (Ctrl), "option" (Alt) or "v"
        property real shownOpacity: page.look.values[key + "Opacity"]
        Behavior on shownOpacity { OnboardingMotion { motion: page.look.motions[cap.key + "Opacity"] } }
        property real shownY: page.look.values[key + "Y"]
        Behavior on shownY { OnboardingMotion { motion: page.look.motions[cap.key + "Y"] } }
        property real shownScale: page.look.values[key + "Scale"]
        Behavior on shownScale { OnboardingMotion { motion: page.look.motions[cap.key + "Scale"] } }
        opacity: shownOpacity
        yOffset: shownY
        scale: shownScale
    }

    Column {
        anchors.centerIn: parent
        width: parent.width

        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Your clipboard,\none shortcut away."
            size: 26
            weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            opacity: page.headingOpacity
            transform: Translate { y: page.headingOffset }
        }
        Item { width: 1; height: 8 }
        OnboardingText {
            objectName: "shortcutSubtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Press " + page.viewModel.openShortcutText + " to open Pastrelo\nfrom anywhere, anytime."
            size: 12
            ink: 0.6
            horizontalAlignment: Text.AlignHCenter
            opacity: page.subtitleOpacity
            transform: Translate { y: page.subtitleOffset }
        }
        Item { width: 1; height: 14 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                // The default open shortcut, key by key: Ctrl, Alt, V.
                Cap { objectName: "keyCap0"; key: "cmd"; title: page.viewModel.openShortcutKeys[0] }
                Cap { objectName: "keyCap1"; key: "option"; title: page.viewModel.openShortcutKeys[1] }
                Cap { objectName: "keyCap2"; key: "v"; title: page.viewModel.openShortcutKeys[2] }
            }
            OnboardingSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "arrow.down"
                size: 11
                ink: 0.4
                opacity: page.arrowOpacity
                transform: Translate { y: page.arrowOffset }
            }
        }
        Item { width: 1; height: 10 }
        PastreloAppPreview {
            anchors.horizontalCenter: parent.horizontalCenter
            maxHeight: 165
            width: implicitWidth
            height: implicitHeight
            opacity: page.mockupOpacity
            scale: page.mockupScale
        }
        Item { width: 1; height: 18 }
        OnboardingPrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            slide: page.slide
            title: "Next"
            fontSize: 14
            arrowSize: 13
            fixedWidth: 180
            verticalPadding: 11
            hoverShadowStrength: 0.2
            shadowBlur: 6
            shadowY: 3
        }
    }
}
