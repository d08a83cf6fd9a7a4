#pragma once

#include <QString>

namespace pastrelo {

// The words of a tab header's Select/Done button, in selection mode or out of it. Out of it,
// the tooltip, name and hint name what the tab lists.
namespace SelectButtonTexts {

struct Listed {
    const char* items; // "items", "images"
    const char* hintItems; // the hint's own words: "favorite items"
};

QString text(bool selectionMode);
QString symbol(bool selectionMode);
QString tooltip(bool selectionMode, const Listed& listed);
QString accessibleName(bool selectionMode, const Listed& listed);
QString accessibleHint(bool selectionMode, const Listed& listed);

} // namespace SelectButtonTexts
} // namespace pastrelo
