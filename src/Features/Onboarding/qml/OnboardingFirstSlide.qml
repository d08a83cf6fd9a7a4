import QtQuick

// Page 0: the welcome page.
Item {
    id: page

    required property QtObject viewModel
    required property QtObject slide
    readonly property var look: slide.look

    // Each look value animates with the motion its latest change came with.
    property real iconScale: look.values.iconScale
    Behavior on iconScale { OnboardingMotion { motion: page.look.motions.iconScale } }
    property real iconOpacity: look.values.iconOpacity
    Behavior on iconOpacity { OnboardingMotion { motion: page.look.motions.iconOpacity } }
    property real cardsOpacity: look.values.cardsOpacity
    Behavior on cardsOpacity { OnboardingMotion { motion: page.look.motions.cardsOpacity } }
    property real cardsOffset: look.values.cardsOffset
    Behavior on cardsOffset { OnboardingMotion { motion: page.look.motions.cardsOffset } }
    property real titleOpacity: look.values.titleOpacity
    Behavior on titleOpacity { OnboardingMotion { motion: page.look.motions.titleOpacity } }
    property real titleOffset: look.values.titleOffset
    Behavior on titleOffset { OnboardingMotion { motion: page.look.motions.titleOffset } }
    property real taglineOpacity: look.values.taglineOpacity
    Behavior on taglineOpacity { OnboardingMotion { motion: page.look.motions.taglineOpacity } }
    property real taglineOffset: look.values.taglineOffset
    Behavior on taglineOffset { OnboardingMotion { motion: page.look.motions.taglineOffset } }
    property real subTaglineOpacity: look.values.subTaglineOpacity
    Behavior on subTaglineOpacity { OnboardingMotion { motion: page.look.motions.subTaglineOpacity } }
    property real subTaglineOffset: look.values.subTaglineOffset
    Behavior on subTaglineOffset { OnboardingMotion { motion: page.look.motions.subTaglineOffset } }

    Column {
        anchors.centerIn: parent
        width: parent.width

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 340
            height: 185
            FirstSlideHeroGraphic {
                anchors.centerIn: parent
                scale: 0.85
                iconScale: page.iconScale
                iconOpacity: page.iconOpacity
                faceOpacity: page.look.values.faceOpacity
                faceMotion: page.look.motions.faceOpacity
                cardsOpacity: page.cardsOpacity
                cardsOffset: page.cardsOffset
            }
        }
        Item { width: 1; height: 18 }
        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Pastrelo"
            size: 38
            weight: Font.Bold
            opacity: page.titleOpacity
            transform: Translate { y: page.titleOffset }
        }
        Item { width: 1; height: 14 }
        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Your clipboard,\nalways within reach."
            size: 18
            weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            lineSpacing: 4
            opacity: page.taglineOpacity
            transform: Translate { y: page.taglineOffset }
        }
        Item { width: 1; height: 10 }
        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Everything you copy.\nOne shortcut away."
            size: 13
            ink: 0.6
            horizontalAlignment: Text.AlignHCenter
            lineSpacing: 4
            opacity: page.subTaglineOpacity
            transform: Translate { y: page.subTaglineOffset }
        }
        Item { width: 1; height: 24 }
        OnboardingPrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            slide: page.slide
            title: "Get Started"
        }
    }
}
