import QtQuick
import Pastrelo

// The symbols picker tab: each character on a small card.
CharacterPickerView {
    id: view

    picker: SymbolsPickerModel {}
    rowHeight: 38
    cell: Component {
        CharacterCell {
            id: cell
            picker: view.picker
            frameWidth: 40
            frameHeight: 38
            radius: 6
            fill: DesignSystem.cardBackground
            borderColor: view.tint(DesignSystem.primaryText, 0.06)
            hoverBorderColor: view.tint(DesignSystem.accent, 0.4)
            shadowed: true
            hoverScale: 1.15
            damping: 0.6

            Text {
                anchors.centerIn: parent
                text: cell.displayGlyph
                textFormat: Text.PlainText
                font: view.picker.glyphFont(18)
                color: DesignSystem.primaryText
            }
        }
    }
}
