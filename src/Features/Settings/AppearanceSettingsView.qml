import QtQuick
import QtQuick.Controls.Fusion
import Pastrelo

// The panel's theme, shape and size. While the pane is on screen the panel shows beside the
// settings window and follows each change.
SettingsPane {
    id: pane

    paneModel: appearance

    AppearanceSettingsModel {
        id: appearance
        window: pane.Window.window
    }
    Component.onCompleted: appearance.appeared()

    SettingsSection {
        SettingsPickerRow {
            objectName: "theme"
            title: "Theme"
            subtitle: "Application color scheme."
            choices: appearance.themeChoices
            selectedIndex: appearance.themeIndex
            pickerWidth: 160
            onChosen: (index) => appearance.chooseTheme(index)
        }
    }

    SettingsSection {
        SettingsRow {
            objectName: "windowShape"
            title: "Window Shape"
            subtitle: "Choose panel proportion: Tall (vertical) or Broad (wide)."
            showDivider: true
            SettingsSegmentedPicker {
                objectName: "windowShapePicker"
                model: appearance.shapeChoices
                selectedIndex: appearance.shapeIndex
                fixedWidth: 170
                onChosen: (index) => appearance.chooseShape(index)
            }
        }
        SettingsRow {
            objectName: "windowSize"
            title: "Window Size"
            subtitle: appearance.sizeText
            Row {
                spacing: 10

                SettingsStepButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "windowSizeMinus"
                    glyph: "\ue15b" // remove
                    onClicked: appearance.stepDown()
                }
                Slider {
                    id: scale
                    objectName: "windowSizeSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 180
                    from: appearance.minimumScale
                    to: appearance.maximumScale
                    stepSize: appearance.scaleStep
                    snapMode: Slider.SnapAlways
                    value: appearance.windowScale
                    // The user's moves only: a value the pane puts here is not a change.
                    onMoved: {
                        appearance.moveScale(value)
                        value = Qt.binding(() => appearance.windowScale)
                    }
                }
                SettingsStepButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "windowSizePlus"
                    glyph: "\ue145" // add
                    onClicked: appearance.stepUp()
                }
            }
        }
    }
}
