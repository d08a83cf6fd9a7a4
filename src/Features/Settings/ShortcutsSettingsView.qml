import QtQuick
import Pastrelo

// The three global shortcuts, each with its recorder.
SettingsPane {
    id: pane

    paneModel: shortcuts

    ShortcutsSettingsModel { id: shortcuts }

    SettingsSection {
        SettingsRow {
            objectName: "quickClipboard"
            title: "Quick Clipboard"
            subtitle: "Open Pastrelo from anywhere."
            showDivider: true
            ShortcutRecorderView {
                objectName: "quickClipboardShortcut"
                shortcutText: shortcuts.quickClipboardShortcutText
                refused: shortcuts.quickClipboardShortcutRefused
                onRecordingStarted: shortcuts.recordingStarted()
                onShortcutRecorded: (keyCode, modifiers, displayString) =>
                    shortcuts.recordQuickClipboardShortcut(keyCode, modifiers, displayString)
            }
        }
        SettingsRow {
            objectName: "screenCapture"
            title: "Smart Screen Capture"
            subtitle: "Extracts Text/URLs or saves Image."
            showDivider: true
            ShortcutRecorderView {
                objectName: "screenCaptureShortcut"
                shortcutText: shortcuts.screenCaptureShortcutText
                refused: shortcuts.screenCaptureShortcutRefused
                onRecordingStarted: shortcuts.recordingStarted()
                onShortcutRecorded: (keyCode, modifiers, displayString) =>
                    shortcuts.recordScreenCaptureShortcut(keyCode, modifiers, displayString)
            }
        }
        SettingsRow {
            objectName: "screenCaptureImageOnly"
            title: "Capture Image Only"
            subtitle: "Bypasses AI and strictly saves the image."
            ShortcutRecorderView {
                objectName: "screenCaptureImageOnlyShortcut"
                shortcutText: shortcuts.screenCaptureImageOnlyShortcutText
                refused: shortcuts.screenCaptureImageOnlyShortcutRefused
                onRecordingStarted: shortcuts.recordingStarted()
                onShortcutRecorded: (keyCode, modifiers, displayString) =>
                    shortcuts.recordScreenCaptureImageOnlyShortcut(keyCode, modifiers, displayString)
            }
        }
    }

    ShortcutProblemText {
        objectName: "shortcutProblemText"
        text: shortcuts.shortcutProblemText
    }
}
