#pragma once

#include <QString>

namespace pastrelo::ClipboardNormalizer {

// The comparable form of a text: lower-cased (Unicode mapping, no locale), every run of
// whitespace and line breaks turned into one space, none at either end. Nothing else is folded.
QString normalize(const QString& text);

// What normalize() does to a text whose characters are all below U+0100, one character at a time.
inline bool isLatin1Space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0; }
// Latin-1 letters with a lower-case form inside Latin-1: A-Z and À-Þ except ×.
inline char16_t latin1Lower(char16_t c)
{
    const bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<char16_t>(c + 0x20) : c;
}

} // namespace pastrelo::ClipboardNormalizer
