import QtQuick
import Pastrelo

// How many items the history keeps, which kinds of copies it records, how files are stored.
SettingsPane {
    id: pane

    paneModel: clipboard

    ClipboardSettingsModel { id: clipboard }

    SettingsSection {
        SettingsPickerRow {
            objectName: "historyLimit"
            title: "History Limit"
            subtitle: "How many items to keep in the database."
            choices: clipboard.historyLimitChoices
            selectedIndex: clipboard.historyLimitIndex
            pickerWidth: 160
            onChosen: (index) => clipboard.chooseHistoryLimit(index)
        }
    }

    SettingsSection {
        SettingsToggleRow {
            objectName: "saveText"
            title: "Save Text"
            subtitle: "Record plain text, rich text, and URLs."
            showDivider: true
            isOn: clipboard.saveText
            onToggled: (on) => clipboard.saveText = on
        }
        SettingsToggleRow {
            objectName: "saveImages"
            title: "Save Images"
            subtitle: "Record image data (PNG, JPEG, etc)."
            showDivider: true
            isOn: clipboard.saveImages
            onToggled: (on) => clipboard.saveImages = on
        }
        SettingsToggleRow {
            objectName: "saveFiles"
            title: "Save Copied Files"
            subtitle: "Record file references and file manager paths."
            showDivider: clipboard.showsFileStorageStrategy
            isOn: clipboard.saveFiles
            onToggled: (on) => clipboard.saveFiles = on
        }
        SettingsPickerRow {
            objectName: "fileStorageStrategy"
            visible: clipboard.showsFileStorageStrategy
            title: "File Storage Strategy"
            subtitle: "How files are referenced when copied."
            choices: clipboard.fileStorageModeChoices
            selectedIndex: clipboard.fileStorageModeIndex
            pickerWidth: 160
            onChosen: (index) => clipboard.chooseFileStorageMode(index)
        }
    }
}
