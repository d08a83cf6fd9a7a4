import QtQuick
import Pastrelo

// Retention of the history, the treatment of sensitive copies, and clearing the history.
// The three sensitive controls ask for the device owner's password first where the change
// weakens the guard; a refused prompt leaves them showing the stored values.
SettingsPane {
    id: pane

    paneModel: privacy

    PrivacySettingsModel { id: privacy; store: pane.store }

    SettingsSection {
        SettingsPickerRow {
            objectName: "deleteHistory"
            title: "Delete History"
            subtitle: "Automatically delete old clipboard items."
            choices: privacy.autoDeleteChoices
            selectedIndex: privacy.autoDeleteIndex
            pickerWidth: 160
            onChosen: (index) => privacy.chooseAutoDelete(index)
        }
    }

    SettingsSection {
        SettingsToggleRow {
            objectName: "sensitiveDetection"
            title: "Sensitive Content Detection"
            subtitle: "Automatically detect passwords, credit cards, and API keys."
            showDivider: privacy.showsSensitiveAction
            enabled: !privacy.isAuthenticatingSetting
            isOn: privacy.sensitiveContentDetection
            onToggled: (on) => privacy.sensitiveContentDetection = on
        }
        SettingsPickerRow {
            objectName: "whenDetected"
            visible: privacy.showsSensitiveAction
            title: "When Detected"
            subtitle: privacy.sensitiveActionSubtitle
            showDivider: privacy.showsRequireAuth
            enabled: !privacy.isAuthenticatingSetting
            choices: privacy.sensitiveActionChoices
            selectedIndex: privacy.sensitiveActionIndex
            pickerWidth: 190
            onChosen: (index) => privacy.chooseSensitiveAction(index)
        }
        SettingsToggleRow {
            objectName: "requireAuth"
            visible: privacy.showsRequireAuth
            title: "Require Password"
            subtitle: "Require authentication to reveal, copy, or paste sensitive items, and to change security settings."
            enabled: !privacy.isAuthenticatingSetting
            isOn: privacy.requireAuthForSensitiveContent
            onToggled: (on) => privacy.requireAuthForSensitiveContent = on
        }
    }

    SettingsSection {
        SettingsRow {
            objectName: "clearDatabase"
            title: "Clear Database"
            subtitle: "Permanently delete all unpinned clipboard items."
            SettingsActionButton {
                objectName: "clearHistoryButton"
                text: "Clear History..."
                prominent: true
                tint: "#ff3b30"
                onClicked: privacy.requestClear()
            }
        }
    }

    ClearHistoryDialog {
        id: confirmation
        objectName: "clearHistoryDialog"
        onConfirmed: privacy.confirmClear()
        onDismissed: privacy.cancelClear()
    }
    Connections {
        target: privacy
        function onShowConfirmClearChanged() {
            if (privacy.showConfirmClear)
                confirmation.open()
            else
                confirmation.close()
        }
    }
}
