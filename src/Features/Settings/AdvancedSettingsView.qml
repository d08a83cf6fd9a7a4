import QtQuick
import Pastrelo

// Where the history database lives, and showing its folder in the file manager.
SettingsPane {
    id: pane

    AdvancedSettingsModel { id: advanced }

    SettingsSection {
        SettingsRow {
            objectName: "databaseLocation"
            title: "Database Location"
            subtitle: "The local path where SQLite data is stored."
            SettingsActionButton {
                objectName: "revealInFinderButton"
                text: "Show in File Manager"
                onClicked: advanced.revealInFinder()
            }
        }
    }
}
