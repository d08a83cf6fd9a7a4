import QtQuick

// One permission: icon, title, description, and a Grant button that becomes an "Enabled"
// badge once the permission is on.
Item {
    id: row

    required property QtObject slide
    required property int rowIndex // 0 Auto-Paste, 1 Screen Capture
    property string icon
    property string title
    property string description
    property bool isGranted: false
    signal grantClicked

    readonly property var look: slide.look
    readonly property string grantedKey: rowIndex === 0 ? "accessibilityGranted" : "screenRecordingGranted"
    readonly property string hoverKey: rowIndex === 0 ? "autoPasteRowHover" : "screenRecordingRowHover"
    property real granted: look.values[grantedKey]
    Behavior on granted { OnboardingMotion { motion: row.look.motions[row.grantedKey] } }
    property real hover: look.values[hoverKey]
    Behavior on hover { OnboardingMotion { motion: row.look.motions[row.hoverKey] } }

    implicitHeight: Math.max(texts.implicitHeight, 26) + 24
    scale: 1 + 0.01 * hover

    OnboardingShadow {
        cornerRadius: 10
        blur: 3 + 3 * row.hover
        offsetY: 1 + 2 * row.hover
        strength: 0.02 + 0.03 * row.hover
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08 + 0.22 * row.granted)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onContainsMouseChanged: row.slide.setRowHovered(row.rowIndex, containsMouse)
    }

    OnboardingSymbol {
        id: symbol
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        name: row.icon
        size: 20
        ink: 0.8
    }
    Column {
        id: texts
        anchors.left: symbol.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        OnboardingText {
            text: row.title
            size: 13
            weight: Font.Bold
        }
        OnboardingText {
            width: parent.width
            text: row.description
            size: 11
            ink: 0.6
            lineSpacing: 1.5
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(badge.width, grant.width)
        height: Math.max(badge.height, grant.height)

        Rectangle {
            id: badge
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: badgeLabel.implicitWidth + 20
            height: badgeLabel.implicitHeight + 12
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.05)
            opacity: row.granted
            scale: 0.95 + 0.05 * row.granted
            visible: opacity > 0.001
            Row {
                id: badgeLabel
                anchors.centerIn: parent
                spacing: 5
                OnboardingSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    size: 10
                }
                OnboardingText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Enabled"
                    size: 11
                    weight: Font.Bold
                }
            }
        }
        Rectangle {
            id: grant
            objectName: "grantButton" + row.rowIndex
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: grantLabel.implicitWidth + 28
            height: grantLabel.implicitHeight + 12
            radius: 6
            color: "black"
            opacity: 1 - row.granted
            visible: opacity > 0.001
            OnboardingText {
                id: grantLabel
                anchors.centerIn: parent
                text: "Grant"
                size: 11
                weight: Font.Bold
                color: "white"
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Grant"
            Accessible.onPressAction: row.grantClicked()
            MouseArea {
                anchors.fill: parent
                enabled: !row.isGranted
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.grantClicked()
            }
            OnboardingKeyFocus {
                radius: 6
                enabled: !row.isGranted
                onActivated: row.grantClicked()
            }
        }
    }
}
