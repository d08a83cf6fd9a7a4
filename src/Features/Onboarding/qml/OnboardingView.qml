import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Pastrelo

// The first-run window's content: the five slides side by side in a pager, the page dots and
// the close button, on a light page with rounded corners whatever the desktop's appearance.
Item {
    id: root

    required property QtObject viewModel
    // Rounded, transparent corners need a compositing manager; without one they would be black.
    property bool roundedCorners: true

    readonly property real pageWidth: 740
    readonly property real pageHeight: 640
    readonly property color lightBackground: Qt.rgba(0.98, 0.98, 0.98, 1)
    readonly property real cornerRadius: roundedCorners ? 22 : 0

    width: pageWidth
    height: pageHeight

    Component.onCompleted: root.viewModel.appeared()

    // A new page takes the keys back from the old page's buttons; whoever was moving with Tab
    // lands on the new page's first button.
    Connections {
        target: root.viewModel
        function onCurrentPageChanged() { Qt.callLater(root.focusShownPage) }
    }
    function focusShownPage() {
        const tabbing = root.Window.activeFocusItem !== null && root.Window.activeFocusItem !== root
        root.forceActiveFocus()
        const next = tabbing ? root.nextItemInFocusChain(true) : null
        if (next)
            next.forceActiveFocus()
    }

    // The keys reach the window's content even before Tab has chosen a button: Return, Enter and
    // Space then press the shown page's own.
    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat)
                root.viewModel.pressCurrentButton()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.lightBackground
    }

    Item {
        id: pager
        anchors.fill: parent
        clip: true

        Row {
            id: pages
            height: pager.height
            x: -root.viewModel.currentPage * pager.width
            Behavior on x { OnboardingMotion { motion: root.viewModel.pagerMotion } }

            OnboardingFirstSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.firstSlide
                enabled: root.viewModel.currentPage === 0 // Tab skips the pages out of sight
            }
            OnboardingSecondSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.secondSlide
                enabled: root.viewModel.currentPage === 1 // Tab skips the pages out of sight
            }
            OnboardingThirdSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.thirdSlide
                enabled: root.viewModel.currentPage === 2 // Tab skips the pages out of sight
            }
            OnboardingPermissionsSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.permissionsSlide
                enabled: root.viewModel.currentPage === 3 // Tab skips the pages out of sight
            }
            OnboardingFinalSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.finalSlide
                enabled: root.viewModel.currentPage === 4 // Tab skips the pages out of sight
            }
        }
    }

    HorizontalProgressIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        total: root.viewModel.totalPages
        current: root.viewModel.currentPage
        motion: root.viewModel.dotMotion
        onSelected: (index) => root.viewModel.currentPage = index
    }

    Item {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        width: closeSymbol.implicitWidth + 44
        height: closeSymbol.implicitHeight + 44

        OnboardingSymbol {
            id: closeSymbol
            anchors.centerIn: parent
            name: "xmark.circle.fill"
            size: 22
            ink: 0.22
        }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.viewModel.completeOnboarding()
        }
        DesignToolTip {
            shown: closeArea.containsMouse
            delay: 700
            text: "Close Onboarding"
            dark: false // the onboarding is always light
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Close Onboarding"
        Accessible.onPressAction: root.viewModel.completeOnboarding()
        OnboardingKeyFocus {
            anchors.fill: closeSymbol
            radius: closeSymbol.height / 2
            onActivated: root.viewModel.completeOnboarding()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
