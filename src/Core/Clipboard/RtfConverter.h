#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pastrelo::RtfConverter {

// Groups nested deeper than this are skipped whole.
inline constexpr int maxGroupDepth = 512;

// The plain characters of an RTF document: text with paragraph and line breaks as "\n", tabs and
// table cells as "\t", \uN, \'hh (in the document's or the font's code page) and the common
// typographic symbols decoded; font, colour and style tables, pictures, objects, metadata, field
// instructions, headers, footers, footnotes, hidden text and {\*...} destinations left out.
// None when the bytes do not begin an RTF document. Malformed input gives what could be read, in
// time linear in its size; a trailing NUL and anything after the closing brace are ignored.
std::optional<QString> plainText(const QByteArray& rtf);

} // namespace pastrelo::RtfConverter
