import QtQuick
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
            }
            OnboardingSecondSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.secondSlide
            }
            OnboardingThirdSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.thirdSlide
            }
            OnboardingPermissionsSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.permissionsSlide
            }
            OnboardingFinalSlide {
                width: pager.width; height: pager.height
                viewModel: root.viewModel; slide: root.viewModel.finalSlide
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
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
