import QtQuick
import QtQuick.Controls
import Pastrelo

// The history tab: header (title, Select/Done, Clear all, search), divider, then the cards or
// a placeholder; the batch bar floats over the bottom while selecting. Its rules are in
// ClipboardHistoryViewState; the lasting state is the view model's.
Item {
    id: view

    required property QtObject store
    required property ClipboardHistoryViewModel viewModel
    readonly property ClipboardHistoryViewState viewState: state
    readonly property color primary: DesignSystem.primaryText
    readonly property int barSpringDuration: DesignSystem.springDuration(0.3, 0.8)
    readonly property var barSpring: DesignSystem.spring(0.3, 0.8)

    ClipboardHistoryViewState {
        id: state
        viewModel: view.viewModel
    }

    // Called by the panel as soon as another tab is chosen; the view is destroyed after its fade.
    function disappeared() { state.viewDisappeared() }
    Component.onDestruction: state.viewDisappeared()

    Shortcut {
        sequence: "Escape"
        // The alert answers its own Escape.
        enabled: !view.viewModel.showEngagementPrompt
        onActivated: state.escape()
    }

    EngagementPrompt {
        viewModel: view.viewModel
    }

    component HeaderButton: Item {
        id: button
        property string tooltip
        property string accessibleName
        property string accessibleHint
        readonly property bool hovered: hover.hovered
        property color fill
        property color stroke
        default property alias content: holder.data
        signal action()

        implicitWidth: holder.childrenRect.width + 16
        implicitHeight: holder.childrenRect.height + 8

        CardShadow { anchors.fill: parent; radius: 6 }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: button.fill
            border.width: 1
            border.color: button.stroke
        }
        Item {
            id: holder
            x: 8
            y: 4
            width: childrenRect.width
            height: childrenRect.height
        }
        HoverHandler { id: hover }
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: button.action()
        }
        PointingHandModifier { anchors.fill: parent; hovered: hover.hovered }
        DesignToolTip {
            shown: hover.hovered
            text: tooltip
        }
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.description: accessibleHint
        Accessible.onPressAction: button.action()
    }

    Column {
        id: stack
        anchors.fill: parent

        Item {
            id: header
            objectName: "historyHeader"
            width: parent.width
            height: 12 + titleRow.height + 8 + search.height + 10

            Item {
                id: titleRow
                x: 14
                y: 12
                width: parent.width - 28
                height: Math.max(title.implicitHeight, buttons.height)

                Text {
                    id: title
                    objectName: "historyTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Pastrelo"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: DesignSystem.primaryText
                    wrapMode: Text.NoWrap
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    HeaderButton {
                        id: selectButton
                        objectName: "selectButton"
                        readonly property bool inMode: view.viewModel.isSelectionMode
                        tooltip: state.selectButtonTooltip
                        accessibleName: state.selectButtonLabel
                        accessibleHint: state.selectButtonHint
                        fill: inMode || hovered ? DesignSystem.cardHover : DesignSystem.cardBackground
                        stroke: inMode ? Qt.rgba(DesignSystem.accent.r, DesignSystem.accent.g, DesignSystem.accent.b, 0.35)
                                       : Qt.rgba(view.primary.r, view.primary.g, view.primary.b, hovered ? 0.18 : 0.08)
                        onAction: state.selectButtonClicked()
                        Row {
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: state.selectButtonSymbol
                                size: 10
                                font.weight: Font.DemiBold
                                color: selectButton.inMode ? DesignSystem.accent : DesignSystem.secondaryText
                            }
                            Text {
                                objectName: "selectButtonText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: state.selectButtonText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: DesignSystem.primaryText
                            }
                        }
                    }
                    HeaderButton {
                        id: clearButton
                        objectName: "clearAllButton"
                        tooltip: "Clear clipboard history"
                        accessibleName: "Clear all clipboard history"
                        accessibleHint: "Permanently deletes unpinned clipboard items"
                        // The appearance's red, lighter in dark mode.
                        readonly property color red: DesignSystem.destructive
                        fill: hovered ? Qt.rgba(red.r, red.g, red.b, 0.08) : DesignSystem.cardBackground
                        stroke: hovered ? Qt.rgba(red.r, red.g, red.b, 0.25)
                                        : Qt.rgba(view.primary.r, view.primary.g, view.primary.b, 0.08)
                        onAction: state.clearAllClicked()
                        Text {
                            text: "Clear all"
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: clearButton.hovered ? clearButton.red : DesignSystem.clearAll
                        }
                    }
                }
            }

            ClipboardSearchField {
                id: search
                objectName: "searchField"
                x: 14
                y: titleRow.y + titleRow.height + 8
                width: parent.width - 28
                text: view.viewModel.searchQuery
                onEdited: (text) => view.viewModel.searchQuery = text
            }
        }

        Rectangle {
            objectName: "historyDivider"
            x: 12
            width: parent.width - 24
            height: 1
            color: Qt.rgba(view.primary.r, view.primary.g, view.primary.b, 0.1)
            opacity: 0.5
        }

        Item {
            id: content
            width: parent.width
            height: stack.height - header.height - 1

            ClipboardHistoryList {
                id: list
                objectName: "historyList"
                anchors.fill: parent
                viewState: state
                visible: state.showsList
            }
            HistoryPlaceholder {
                objectName: state.showsNoResults ? "noResultsState" : "emptyState"
                anchors.fill: parent
                anchors.margins: 16
                visible: !state.showsList
                symbol: state.emptySymbol
                title: state.emptyTitle
                message: state.emptyMessage
            }
        }
    }

    HistoryBatchActionBar {
        id: bar
        objectName: "batchBar"
        viewState: state
        readonly property bool shown: view.viewModel.isBatchBarShown
        active: shown
        x: 12
        width: parent.width - 24
        y: shown ? parent.height - height - 10 : parent.height + 4
        opacity: shown ? 1 : 0
        visible: opacity > 0.01
        Behavior on y { NumberAnimation { duration: view.barSpringDuration; easing: view.barSpring } }
        Behavior on opacity { NumberAnimation { duration: view.barSpringDuration; easing: view.barSpring } }
    }
}
