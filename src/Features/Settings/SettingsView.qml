import QtQuick
import QtQuick.Controls.Fusion
import Pastrelo

// The settings window's content: the sidebar of panes, and the chosen pane under the heading.
// Only the chosen pane exists; choosing another builds it afresh from the stored settings.
Rectangle {
    id: root

    required property QtObject store

    implicitWidth: 750
    implicitHeight: 600
    color: system.base

    SystemPalette { id: system; colorGroup: SystemPalette.Active }
    SettingsViewModel { id: viewModel }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        // The controls take the desktop's current palette: Qt Quick's own copy is made once at
        // start and stays light under a dark desktop.
        palette.window: system.window
        palette.windowText: system.windowText
        palette.base: system.base
        palette.alternateBase: system.alternateBase
        palette.text: system.text
        palette.button: system.button
        palette.buttonText: system.buttonText
        palette.highlight: system.highlight
        palette.highlightedText: system.highlightedText
        palette.light: system.light
        palette.midlight: system.midlight
        palette.mid: system.mid
        palette.dark: system.dark
        palette.shadow: system.shadow
        palette.placeholderText: system.placeholderText

        handle: Item {
            implicitWidth: 5
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 1
                height: parent.height
                color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.12)
            }
        }

        Rectangle {
            objectName: "sidebar"
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 200
            SplitView.maximumWidth: 240
            color: system.window

            ListView {
                id: sidebarList
                anchors.fill: parent
                anchors.margins: 10
                anchors.topMargin: 14
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: viewModel.tabs
                focus: true
                Keys.onUpPressed: viewModel.moveSelection(-1)
                Keys.onDownPressed: viewModel.moveSelection(1)

                delegate: SidebarItemView {
                    required property var modelData
                    required property int index

                    width: ListView.view.width
                    title: modelData.title
                    glyph: modelData.glyph
                    iconColor: modelData.iconColor
                    symbolFontFamily: viewModel.symbolFontFamily
                    isSelected: index === viewModel.selectedTab
                    onClicked: {
                        viewModel.selectedTab = index
                        sidebarList.forceActiveFocus()
                    }
                }
            }
        }

        Flickable {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            clip: true
            contentWidth: width
            contentHeight: frame.height
            boundsBehavior: Flickable.StopAtBounds
            // Shown whenever there is more below, not only while scrolling.
            ScrollBar.vertical: ScrollBar {
                policy: detail.contentHeight > detail.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: frame
                width: Math.min(700, detail.width)
                x: Math.max(0, (detail.width - width) / 2)
                leftPadding: 40
                rightPadding: 40
                topPadding: 32
                bottomPadding: 32
                spacing: 24

                Text {
                    objectName: "heading"
                    text: viewModel.heading
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.bold: true
                    color: system.windowText
                    bottomPadding: 8
                }

                Loader {
                    id: pane
                    objectName: "pane"
                    width: frame.width - frame.leftPadding - frame.rightPadding

                    function load() {
                        detail.contentY = 0
                        setSource(viewModel.paneSource, { store: root.store })
                    }
                    Component.onCompleted: load()
                    Connections {
                        target: viewModel
                        function onSelectedTabChanged() { pane.load() }
                    }
                }
            }
        }
    }
}
