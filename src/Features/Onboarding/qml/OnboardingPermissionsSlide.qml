import QtQuick

// Page 3: the two permissions, Continue and the skip link.
Item {
    id: page

    required property QtObject viewModel
    required property QtObject slide
    readonly property var look: slide.look

    property real titleOpacity: look.values.titleOpacity
    Behavior on titleOpacity { OnboardingMotion { motion: page.look.motions.titleOpacity } }
    property real titleOffset: look.values.titleOffset
    Behavior on titleOffset { OnboardingMotion { motion: page.look.motions.titleOffset } }
    property real subtitleOpacity: look.values.subtitleOpacity
    Behavior on subtitleOpacity { OnboardingMotion { motion: page.look.motions.subtitleOpacity } }
    property real subtitleOffset: look.values.subtitleOffset
    Behavior on subtitleOffset { OnboardingMotion { motion: page.look.motions.subtitleOffset } }
    property real itemsOpacity: look.values.itemsOpacity
    Behavior on itemsOpacity { OnboardingMotion { motion: page.look.motions.itemsOpacity } }
    property real itemsOffset: look.values.itemsOffset
    Behavior on itemsOffset { OnboardingMotion { motion: page.look.motions.itemsOffset } }
    property real buttonOpacity: look.values.buttonOpacity
    Behavior on buttonOpacity { OnboardingMotion { motion: page.look.motions.buttonOpacity } }
    property real buttonScale: look.values.buttonScale
    Behavior on buttonScale { OnboardingMotion { motion: page.look.motions.buttonScale } }
    property real labelScale: look.values.labelScale
    Behavior on labelScale { OnboardingMotion { motion: page.look.motions.labelScale } }
    property real continueGranted: look.values.continueGranted
    Behavior on continueGranted { OnboardingMotion { motion: page.look.motions.continueGranted } }
    property real continueShadow: look.values.continueShadow
    Behavior on continueShadow { OnboardingMotion { motion: page.look.motions.continueShadow } }
    property real skipOpacity: look.values.skipOpacity
    Behavior on skipOpacity { OnboardingMotion { motion: page.look.motions.skipOpacity } }

    Column {
        anchors.centerIn: parent
        width: parent.width

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Set up Pastrelo"
                size: 26
                weight: Font.Bold
                opacity: page.titleOpacity
                transform: Translate { y: page.titleOffset }
            }
            OnboardingText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Configure your preferences and permissions for the best experience."
                size: 12
                ink: 0.6
                opacity: page.subtitleOpacity
                transform: Translate { y: page.subtitleOffset }
            }
        }
        Item { width: 1; height: 20 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 440
            spacing: 12
            opacity: page.itemsOpacity
            transform: Translate { y: page.itemsOffset }

            PermissionRow {
                width: parent.width
                slide: page.slide
                rowIndex: 0
                icon: "keyboard"
                title: "Auto-Paste"
                description: "Grant permission to use auto-paste to insert items directly into your active apps."
                isGranted: page.slide.isAccessibilityTrusted
                onGrantClicked: page.slide.grantAccessibility()
            }
            PermissionRow {
                width: parent.width
                slide: page.slide
                rowIndex: 1
                icon: "camera.viewfinder"
                title: "Screen Capture"
                description: "Extract text from images and capture screen areas directly to your clipboard."
                isGranted: page.slide.isScreenRecordingTrusted
                onGrantClicked: page.slide.grantScreenRecording()
            }
            // What the missing permissions depend on here; nothing to say once both are on.
            Column {
                objectName: "permissionHints"
                width: parent.width
                visible: !page.slide.allGranted
                topPadding: 6
                spacing: 4
                OnboardingText {
                    width: parent.width
                    text: "Auto-Paste and Screen Capture need an X11 session whose X server offers the XTEST extension."
                    size: 10
                    weight: Font.Medium
                    ink: 0.6
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                OnboardingText {
                    width: parent.width
                    text: "Under Wayland, Pastrelo cannot send key presses or capture the screen."
                    size: 9
                    ink: 0.4
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
        Item { width: 1; height: 20 }

        // Continue: white on black once a permission is on, dark on light grey before.
        Item {
            id: continueButton
            objectName: "forwardButton3"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: continueLabel.implicitHeight + 22
            scale: page.buttonScale
            opacity: page.buttonOpacity
            readonly property real on: page.continueGranted

            OnboardingShadow {
                cornerRadius: 10
                blur: 6
                offsetY: 3
                strength: 0.25 * page.continueShadow
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.08 + 0.92 * continueButton.on)
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.2 + 0.8 * continueButton.on)
            }
            Row {
                id: continueLabel
                anchors.centerIn: parent
                spacing: 8
                scale: page.labelScale
                readonly property color ink: Qt.rgba(continueButton.on, continueButton.on, continueButton.on, 1)
                OnboardingText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.slide.continueTitle
                    size: 14
                    weight: Font.Bold
                    color: continueLabel.ink
                }
                OnboardingSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    size: 13
                    color: continueLabel.ink
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: page.slide.continueTitle
            Accessible.onPressAction: page.slide.pressButton()
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onContainsMouseChanged: page.slide.setButtonHovered(containsMouse)
                onClicked: page.slide.pressButton()
            }
            OnboardingKeyFocus {
                onActivated: page.slide.pressButton()
            }
        }

        // Fully visible from the start, whatever the entrance is doing.
        Item {
            objectName: "skipLink"
            anchors.horizontalCenter: parent.horizontalCenter
            width: skipText.implicitWidth
            height: page.slide.showsSkip || page.skipOpacity > 0 ? skipText.implicitHeight + 6 : 0
            opacity: page.skipOpacity
            visible: page.skipOpacity > 0.001
            OnboardingText {
                id: skipText
                y: 6
                text: page.slide.skipTitle
                size: 10
                weight: Font.Medium
                ink: 0.5
                font.underline: true
            }
            Accessible.role: Accessible.Link
            Accessible.name: page.slide.skipTitle
            Accessible.onPressAction: page.slide.skip()
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: page.slide.skip()
            }
            OnboardingKeyFocus {
                radius: 3
                enabled: page.slide.showsSkip
                onActivated: page.slide.skip()
            }
        }
    }
}
