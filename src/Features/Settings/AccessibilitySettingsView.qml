import QtQuick

// The Accessibility pane's place in the window: empty until its rows are built.
SettingsPane {
}
