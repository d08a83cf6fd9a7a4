import QtQuick
import Pastrelo

// A symbol image of the design, drawn from the icon font: SymbolImage { name: "star.fill"; size: 15 }.
// size is the design's symbol size in points; the font's glyphs sit smaller in their em box,
// so they are drawn a fifth larger to match.
Text {
    textFormat: Text.PlainText
    id: symbol

    property string name
    property real size: 13

    text: DesignSystem.glyph(name)
    font.family: DesignSystem.iconFontFamily
    font.pixelSize: Math.round(size * 1.2)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // Part of its control's accessible element, never one of its own.
    Accessible.ignored: true
}
