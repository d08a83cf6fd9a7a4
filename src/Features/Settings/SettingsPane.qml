import QtQuick
import QtQuick.Layouts

// A settings pane: its sections, one under the other. paneModel is the pane's own view model
// (a settings copy of its own); it is closed the moment the pane leaves the window, so nothing
// it deferred can reach the stored settings afterwards.
ColumnLayout {
    id: pane

    property QtObject paneModel: null
    // The clipboard store, for the panes that show or change the history.
    property QtObject store: null

    spacing: 24

    function closeModel() {
        if (pane.paneModel)
            pane.paneModel.close()
    }
    // The window drops a pane by taking it out before it is deleted on a later turn.
    onParentChanged: if (parent === null) closeModel()
    Component.onDestruction: closeModel()
}
