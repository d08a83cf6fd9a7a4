import QtQuick
import QtQuick.Controls.Fusion

// A menu of fixed choices at a fixed width (wider only where the widest choice would be cut in
// this font). It always shows the pane's selection: a choice is reported through chosen(), and
// the menu shows whatever the pane then holds.
ComboBox {
    id: picker

    property int selectedIndex: -1
    property int fixedWidth: 160
    signal chosen(int index)

    implicitContentWidthPolicy: ComboBox.WidestText
    implicitWidth: Math.max(fixedWidth, implicitContentWidth + leftPadding + rightPadding)
    font.pixelSize: 13
    currentIndex: selectedIndex
    Accessible.onPressAction: picker.popup.open()
    onActivated: (index) => {
        picker.chosen(index)
        currentIndex = Qt.binding(() => picker.selectedIndex)
    }
}
