import QtQuick
import Pastrelo

// Recording of the history, auto-paste, launch at login, the open shortcut and the tray icon.
SettingsPane {
    id: pane

    paneModel: general

    GeneralSettingsModel { id: general }
    Component.onCompleted: general.appeared()

    SettingsSection {
        SettingsToggleRow {
            objectName: "clipboardHistory"
            title: "Clipboard History"
            subtitle: "Save everything you copy and access it anytime."
            showDivider: true
            isOn: general.enableHistory
            onToggled: (on) => general.enableHistory = on
        }
        SettingsToggleRow {
            objectName: "autoPaste"
            title: "Auto-Paste on Click"
            subtitle: "Automatically insert (Ctrl+V) into active application when an item is selected."
            showDivider: true
            isOn: general.assistiveAutoInsert
            onToggled: (on) => general.assistiveAutoInsert = on
        }
        SettingsToggleRow {
            objectName: "launchAtLogin"
            title: "Launch at Login"
            subtitle: "Start Pastrelo automatically when you log in."
            showDivider: true
            isOn: general.launchAtLogin
            onToggled: (on) => general.launchAtLogin = on
        }
        SettingsRow {
            objectName: "openShortcut"
            title: "Open Pastrelo"
            subtitle: "Use a global shortcut to open Pastrelo from anywhere."
            showDivider: true
            ShortcutRecorderView {
                objectName: "shortcut"
                shortcutText: general.quickClipboardShortcutText
                onShortcutRecorded: (keyCode, modifiers, displayString) =>
                    general.recordQuickClipboardShortcut(keyCode, modifiers, displayString)
            }
        }
        SettingsPickerRow {
            objectName: "whenOpens"
            title: "When Pastrelo Opens"
            subtitle: "Choose what you want to see when Pastrelo opens."
            choices: general.openingViewChoices
            selectedIndex: general.openingViewIndex
            pickerWidth: 180
        }
    }
    ShortcutProblemText {
        objectName: "shortcutProblemText"
        text: general.shortcutProblemText
    }

    SettingsSection {
        SettingsToggleRow {
            objectName: "menuBar"
            title: "Tray Icon"
            subtitle: "Show Pastrelo in the system tray."
            showDivider: true
            isOn: general.showInMenuBar
            onToggled: (on) => general.showInMenuBar = on
        }
        SettingsPickerRow {
            objectName: "menuBarClickAction"
            title: "Tray Icon Click Action"
            subtitle: "Choose what happens when you click the tray icon."
            showDivider: true
            choices: general.menuBarClickChoices
            selectedIndex: general.menuBarClickIndex
            pickerWidth: 180
        }
        SettingsPickerRow {
            objectName: "recentItems"
            title: "Recent Items"
            subtitle: "Show recent copied items in the tray icon's menu."
            choices: general.recentItemsChoices
            selectedIndex: general.recentItemsIndex
            pickerWidth: 80
        }
    }
}
