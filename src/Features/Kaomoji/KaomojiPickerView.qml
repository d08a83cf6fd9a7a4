import QtQuick
import Pastrelo

// The kaomoji picker tab: cards of the face over its name, as wide as the column.
CharacterPickerView {
    id: view

    picker: KaomojiPickerModel {}
    rowHeight: 52
    cell: Component {
        CharacterCell {
            id: cell
            picker: view.picker
            frameWidth: columnWidth
            frameHeight: 52
            radius: 8
            fill: DesignSystem.cardBackground
            borderColor: view.tint(DesignSystem.primaryText, 0.06)
            hoverBorderColor: view.tint(DesignSystem.accent, 0.4)
            shadowed: true
            hoverScale: 1.03
            damping: 0.7

            Column {
                anchors.centerIn: parent
                width: parent.width - 12
                spacing: 4

                // One line; a long face shrinks to fit, to three quarters of its size at most.
                Text {
                    objectName: "kaomojiText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.displayGlyph
                    textFormat: Text.PlainText
                    font: view.picker.glyphFont(13, Font.Medium)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: DesignSystem.primaryText
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.name
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: DesignSystem.secondaryText
                }
            }
        }
    }
}
