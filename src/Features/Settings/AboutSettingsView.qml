import QtQuick
import QtQuick.Layouts
import Pastrelo

// The program's icon, name, version and build; software updates; links.
SettingsPane {
    id: pane

    AboutSettingsModel { id: about }

    SystemPalette { id: system; colorGroup: SystemPalette.Active }

    Item { Layout.preferredHeight: 8 } // with the pane's spacing, 32 above the icon

    // The icon, its corners rounded, over a faint shadow (drawn as layers: effects are not
    // drawn everywhere). The artwork's tile sits inset in its square; it is drawn larger so the
    // tile itself fills the frame, its own corners giving the rounding.
    Item {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 96
        implicitHeight: 100

        Repeater {
            model: icon.status === Image.Ready ? 4 : 0
            Rectangle {
                required property int index
                x: -index
                y: 4 - index + 1
                width: 96 + 2 * index
                height: 96 + 2 * index
                radius: 22 + index
                color: Qt.rgba(0, 0, 0, 0.025)
            }
        }
        Item {
            id: iconFrame
            objectName: "appIconFrame"
            width: 96
            height: 96
            clip: true
            Image {
                id: icon
                objectName: "appIcon"
                readonly property real tileScale: 512 / 464 // the artwork's square over its tile
                anchors.centerIn: parent
                width: 96 * tileScale
                height: 96 * tileScale
                source: about.iconSource
                sourceSize: Qt.size(256, 256)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8

        Text {
            objectName: "appName"
            Layout.alignment: Qt.AlignHCenter
            text: about.appName
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.bold: true
            color: system.windowText
        }
        Text {
            objectName: "versionText"
            Layout.alignment: Qt.AlignHCenter
            text: about.versionText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.6)
        }
        Text {
            objectName: "footnote"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: about.footnote
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.4)
        }
    }

    SettingsSection {
        SettingsRow {
            objectName: "softwareUpdates"
            title: "Software Updates"
            subtitle: "Check for new versions of Pastrelo."
            showDivider: true
            SettingsActionButton {
                objectName: "checkForUpdatesButton"
                text: "Check for Updates..."
                onClicked: about.checkForUpdates()
            }
        }
        SettingsToggleRow {
            objectName: "automaticUpdates"
            title: "Automatic Updates"
            subtitle: "Automatically check for updates in the background."
            isOn: about.automaticallyChecksForUpdates
            onToggled: (on) => about.automaticallyChecksForUpdates = on
        }
    }

    SettingsSection {
        SettingsRow {
            objectName: "website"
            title: "Website"
            subtitle: "Visit our homepage for updates and news."
            showDivider: true
            SettingsActionButton { objectName: "websiteButton"; text: "Open"; onClicked: about.openWebsite() }
        }
        SettingsRow {
            objectName: "xTwitter"
            title: "X (Twitter)"
            subtitle: about.followSubtitle
            showDivider: true
            SettingsActionButton { objectName: "followButton"; text: "Follow"; onClicked: about.followOnX() }
        }
        SettingsRow {
            objectName: "rateApp"
            visible: about.isAppStoreInstall
            title: "Rate App"
            subtitle: "Love Pastrelo? Please rate us on the App Store."
            SettingsActionButton { objectName: "rateButton"; text: "Rate"; onClicked: about.rateApp() }
        }
        SettingsRow {
            objectName: "shareOnReddit"
            visible: !about.isAppStoreInstall
            title: "Share on Reddit"
            subtitle: "Tell others about Pastrelo on Reddit."
            showDivider: true
            SettingsActionButton { objectName: "redditButton"; text: "Share"; onClicked: about.shareOnReddit() }
        }
        SettingsRow {
            objectName: "shareOnFacebook"
            visible: !about.isAppStoreInstall
            title: "Share on Facebook"
            subtitle: "Share Pastrelo with your friends."
            SettingsActionButton { objectName: "facebookButton"; text: "Share"; onClicked: about.shareOnFacebook() }
        }
    }
}
