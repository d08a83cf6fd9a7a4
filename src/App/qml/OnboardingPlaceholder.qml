import QtQuick

// Stands in for the onboarding slides until they exist; its one button ends onboarding.
Rectangle {
    id: root
    required property var viewModel

    color: Qt.rgba(0.98, 0.98, 0.98, 1)
    radius: 12

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Pastrelo"
            font.pixelSize: 22
            color: "#1d1d1f"
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 36
            radius: 8
            color: "#0a84ff"
            Accessible.role: Accessible.Button
            Accessible.name: "Open Pastrelo"
            Accessible.onPressAction: root.viewModel.completeOnboarding()
            Text {
                anchors.centerIn: parent
                text: "Open Pastrelo"
                color: "white"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.viewModel.completeOnboarding()
            }
        }
    }
}
