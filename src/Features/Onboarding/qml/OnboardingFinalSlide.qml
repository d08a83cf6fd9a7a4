import QtQuick

// Page 4: all set. The mascot with its sparkles, the three shortcuts, and "Open Pastrelo".
Item {
    id: page

    required property QtObject viewModel
    required property QtObject slide
    readonly property var look: slide.look

    property real mascotScale: look.values.mascotScale
    Behavior on mascotScale { OnboardingMotion { motion: page.look.motions.mascotScale } }
    property real mascotOpacity: look.values.mascotOpacity
    Behavior on mascotOpacity { OnboardingMotion { motion: page.look.motions.mascotOpacity } }
    property real mascotY: look.values.mascotY
    Behavior on mascotY { OnboardingMotion { motion: page.look.motions.mascotY } }
    property real headingOpacity: look.values.headingOpacity
    Behavior on headingOpacity { OnboardingMotion { motion: page.look.motions.headingOpacity } }
    property real headingY: look.values.headingY
    Behavior on headingY { OnboardingMotion { motion: page.look.motions.headingY } }
    property real featuresOpacity: look.values.featuresOpacity
    Behavior on featuresOpacity { OnboardingMotion { motion: page.look.motions.featuresOpacity } }
    property real featuresY: look.values.featuresY
    Behavior on featuresY { OnboardingMotion { motion: page.look.motions.featuresY } }

    component Star: Sparkle {
        id: star
        property int number
        property real shiftX
        property real shiftY
        property real shownScale: page.look.values["star" + number + "Scale"]
        Behavior on shownScale { OnboardingMotion { motion: page.look.motions["star" + star.number + "Scale"] } }
        property real shownOpacity: page.look.values["star" + number + "Opacity"]
        Behavior on shownOpacity { OnboardingMotion { motion: page.look.motions["star" + star.number + "Opacity"] } }
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: shiftX
        anchors.verticalCenterOffset: shiftY
        scale: shownScale
        opacity: shownOpacity
    }

    Column {
        anchors.centerIn: parent
        width: parent.width

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: mascot.width
            height: mascot.height
            scale: page.mascotScale
            opacity: page.mascotOpacity
            transform: Translate { y: page.mascotY }
            MascotThumbView { id: mascot }
            Star { number: 1; shiftX: -45; shiftY: -30; ink: 1 }
            Star { number: 2; shiftX: 55; shiftY: -8; ink: 0.6 }
            Star { number: 3; shiftX: -40; shiftY: 40; ink: 0.3 }
        }
        Item { width: 1; height: 18 }
        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "You\u2019re all set."
            size: 28
            weight: Font.DemiBold
            opacity: page.headingOpacity
            transform: Translate { y: page.headingY }
        }
        Item { width: 1; height: 14 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            // 350 wide, or wider where a row's text and keys would not fit beside each other.
            width: Math.max(350, openRow.implicitWidth, textRow.implicitWidth, imageRow.implicitWidth)
            spacing: 8
            opacity: page.featuresOpacity
            transform: Translate { y: page.featuresY }
            // Fixed texts: the default shortcuts, whatever the settings hold now.
            FeatureRow { id: openRow; objectName: "shortcutRow0"; width: parent.width; icon: "doc.on.clipboard"; text: "Open Clipboard History"; shortcut: page.viewModel.openShortcutText }
            FeatureRow { id: textRow; objectName: "shortcutRow1"; width: parent.width; icon: "text.viewfinder"; text: "Extract Text from Screen"; shortcut: page.viewModel.captureShortcutText }
            FeatureRow { id: imageRow; objectName: "shortcutRow2"; width: parent.width; icon: "camera.on.rectangle"; text: "Capture Image to Clipboard"; shortcut: page.viewModel.captureImageOnlyShortcutText }
        }
        Item { width: 1; height: 22 }
        OnboardingPrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            slide: page.slide
            title: "Open Pastrelo"
            fixedWidth: 240
            fixedHeight: 46
            hoverShadowStrength: 0.15
            shadowBlur: 6
            shadowY: 3
            hoverBrightness: 0
            hoverOpacity: 0.9
        }
    }
}
