import QtQuick
import Pastrelo

// The emoji picker tab: bare glyphs that light up and grow on hover.
CharacterPickerView {
    id: view

    picker: EmojiPickerModel {}
    rowHeight: 38
    cell: Component {
        CharacterCell {
            id: cell
            picker: view.picker
            frameWidth: 38
            frameHeight: 38
            radius: 6
            hoverBorderColor: view.tint(DesignSystem.primaryText, 0.1)
            hoverScale: 1.2
            damping: 0.6

            GlyphPicture {
                anchors.centerIn: parent
                width: implicitWidth
                height: implicitHeight
                // Drawn without the selector before a joiner, so Qt joins the sequence.
                text: cell.displayGlyph
                pixelSize: 24
                color: DesignSystem.primaryText
            }
        }
    }
}
