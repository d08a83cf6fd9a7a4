import QtQuick

// Page 1: what the program keeps, beside a picture of the panel.
Item {
    id: page

    required property QtObject viewModel
    required property QtObject slide
    readonly property var look: slide.look

    property real headingOpacity: look.values.headingOpacity
    Behavior on headingOpacity { OnboardingMotion { motion: page.look.motions.headingOpacity } }
    property real headingOffset: look.values.headingOffset
    Behavior on headingOffset { OnboardingMotion { motion: page.look.motions.headingOffset } }
    property real mockupOpacity: look.values.mockupOpacity
    Behavior on mockupOpacity { OnboardingMotion { motion: page.look.motions.mockupOpacity } }
    property real mockupScale: look.values.mockupScale
    Behavior on mockupScale { OnboardingMotion { motion: page.look.motions.mockupScale } }

    readonly property var callouts: [
        { icon: "T", title: "Text", description: "Save any text you copy\nacross all your apps." },
        { icon: "photo", title: "Images", description: "Keep screenshots, visuals,\nand images." },
        { icon: "link", title: "Links", description: "Store links and access\nthem instantly." },
        { icon: "doc.text", title: "Files", description: "Keep important files\nwithin reach." }
    ]

    // The page's tallest column: centred in what the page dots below leave free (they sit 22
    // from the bottom, 8 high), so that the Next button's focus ring stands clear of them.
    readonly property real dotsClearance: 22 + 8 + 16

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, Math.round((parent.height - page.dotsClearance - height) / 2))
        width: parent.width

        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Everything you copy.\nOne place."
            size: 34
            weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            opacity: page.headingOpacity
            transform: Translate { y: page.headingOffset }
        }
        Item { width: 1; height: 10 }
        OnboardingText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Pastrelo keeps your clipboard history\nready to use \u2014 text, images, links, and more."
            size: 13
            ink: 0.6
            horizontalAlignment: Text.AlignHCenter
            lineSpacing: 4
            opacity: page.headingOpacity
            transform: Translate { y: page.headingOffset }
        }
        Item { width: 1; height: 24 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 36
            PastreloAppPreview {
                anchors.verticalCenter: parent.verticalCenter
                previewWidth: 275
                previewHeight: 350
                width: implicitWidth
                height: implicitHeight
                opacity: page.mockupOpacity
                scale: page.mockupScale
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: 260
                Repeater {
                    model: page.callouts
                    Column {
                        id: entry
                        required property int index
                        required property var modelData
                        width: 260
                        property real shownOpacity: page.look.values["feature" + index + "Opacity"]
                        Behavior on shownOpacity { OnboardingMotion { motion: page.look.motions["feature" + entry.index + "Opacity"] } }
                        property real shownOffset: page.look.values["feature" + index + "Offset"]
                        Behavior on shownOffset { OnboardingMotion { motion: page.look.motions["feature" + entry.index + "Offset"] } }

                        FeatureCallout {
                            objectName: "callout" + entry.index
                            width: parent.width
                            icon: entry.modelData.icon
                            title: entry.modelData.title
                            description: entry.modelData.description
                            opacity: entry.shownOpacity
                            transform: Translate { y: entry.shownOffset }
                        }
                        // The divider below a callout fades with it and does not move.
                        Item {
                            visible: entry.index < 3
                            width: parent.width
                            height: 25
                            opacity: entry.shownOpacity
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 1
                                color: Qt.rgba(0, 0, 0, 0.1)
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 26 }
        OnboardingPrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            slide: page.slide
            title: "Next"
            fixedWidth: 200
            fixedHeight: 46
            cornerRadius: 12
            hoverShadowStrength: 0.2
            shadowBlur: 8
            shadowY: 4
        }
    }
}
