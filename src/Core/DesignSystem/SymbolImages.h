#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace pastrelo::SymbolImages {

// One symbol name of the design and the glyph of the Material Icons font drawn for it.
struct Symbol {
    const char* name;         // "star.fill"
    char16_t codePoint;       // U+E838
    const char* materialName; // "star", the icon set's own name, for whoever edits the table
};

// Every symbol the views use, sorted by name.
std::span<const Symbol> table();

std::optional<char16_t> codePoint(QStringView name);
// The glyph as text in iconFontFamily(); empty for a name not in the table.
QString glyph(QStringView name);

// Where Debian's fonts-material-design-icons-iconfont puts the font.
inline constexpr const char* fontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
// The font's family, loaded on first use; needs a GUI application.
QString iconFontFamily();

} // namespace pastrelo::SymbolImages
