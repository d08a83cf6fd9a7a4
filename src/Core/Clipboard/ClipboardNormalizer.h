#pragma once

#include <QString>

namespace pastrelo::ClipboardNormalizer {

// The comparable form of a text: lower-cased (Unicode mapping, no locale), every run of
// whitespace and line breaks turned into one space, none at either end. Nothing else is folded.
QString normalize(const QString& text);

} // namespace pastrelo::ClipboardNormalizer
