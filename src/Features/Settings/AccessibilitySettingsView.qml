import QtQuick
import Pastrelo

// Assistive auto-insert and the accessibility permission it needs; what the program offers to
// assistive technology. The permission is read afresh each time the pane appears.
SettingsPane {
    id: pane

    paneModel: accessibility

    AccessibilitySettingsModel { id: accessibility }
    Component.onCompleted: accessibility.appeared()

    readonly property color green: "#28cd41"
    readonly property color blue: "#007aff"

    component Badge: Rectangle {
        id: badge
        property alias text: label.text
        property color tint
        implicitWidth: label.implicitWidth + 16
        implicitHeight: label.implicitHeight + 6
        radius: height / 2
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: badge.tint
        }
    }

    SettingsSection {
        SettingsToggleRow {
            objectName: "assistiveAutoInsert"
            title: "Assistive Auto-Insert"
            subtitle: "Automatically inserts (Ctrl+V) selected content into the active app with a single click. Designed for users with motor impairments, tremors, arthritis, or repetitive strain injuries (RSI) who find pressing two-key combinations physically challenging."
            // Whom the feature is for is the point of this pane's texts: they are never cut short.
            subtitleLineLimit: 0
            showDivider: true
            isOn: accessibility.assistiveAutoInsert
            onToggled: (on) => accessibility.assistiveAutoInsert = on
        }
        SettingsRow {
            objectName: "accessibilityPermission"
            subtitleLineLimit: 0
            title: "Accessibility Permission"
            subtitle: accessibility.permissionSubtitle

            Row {
                objectName: "authorizedLabel"
                visible: accessibility.isAccessibilityGranted
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: "Authorized"
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue86c" // check_circle
                    font.family: "Material Icons"
                    font.pixelSize: 15
                    color: pane.green
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Authorized"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: pane.green
                }
            }
            SettingsActionButton {
                objectName: "grantPermissionButton"
                visible: !accessibility.isAccessibilityGranted
                text: "Grant Permission"
                prominent: true
                onClicked: accessibility.grantPermission()
            }
        }
    }

    SettingsSection {
        SettingsRow {
            objectName: "voiceOver"
            subtitleLineLimit: 0
            title: "Orca & Screen Reader"
            subtitle: "Pastrelo includes full Orca descriptions, element traits, and accessibility labels across clipboard history."
            showDivider: true
            Badge { objectName: "supportedBadge"; text: qsTr("Supported"); tint: pane.green }
        }
        SettingsRow {
            objectName: "reduceMotion"
            subtitleLineLimit: 0
            title: "Reduce Motion"
            subtitle: "Follows the desktop's reduced-motion setting for animations and transitions."
            Badge { objectName: "systemLinkedBadge"; text: qsTr("System-Linked"); tint: pane.blue }
        }
    }
}
