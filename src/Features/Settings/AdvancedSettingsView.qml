import QtQuick

// The Advanced pane's place in the window: empty until its rows are built.
SettingsPane {
}
