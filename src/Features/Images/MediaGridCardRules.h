#pragma once

#include "Models/ClipboardItem.h"

#include <QString>

#include <functional>

namespace pastrelo::MediaGridCardRules {

// What the tile of one image or GIF decides, as plain functions of its inputs.

// Which tab the card is drawn for: the two differ only in a few words and looks.
enum class Tab { images, gifs };

// Which items a tab lists. A GIF file or link belongs to the GIF tab and never to the images tab.
bool isImageTabItem(const ClipboardItem& item);
bool isGifTabItem(const ClipboardItem& item);

// What fills the 110-point placeholder, the first that applies.
enum class Thumbnail {
    gifLink,  // a GIF fetched by the item's link
    gifBytes, // the ".gif" file played
    image,    // the stored image, decoded at the shown height (nothing when it cannot be)
    symbol,   // no image path at all: the tab's no-path symbol
    masked,   // a sensitive item while masking is on: neither decoded nor fetched
};
QString name(Thumbnail thumbnail);

struct FileProbe {
    std::function<bool(const QString&)> isReadable;
};
Thumbnail thumbnail(const ClipboardItem& item, bool isMasked, const FileProbe& files);

// "photo" in the images tab, "film" in the GIF tab.
QString noPathSymbol(Tab tab);
// The source application upper-cased, else "IMAGE" / "GIF".
QString kindLabel(const ClipboardItem& item, Tab tab);
// Hours and minutes as the user's locale writes them.
QString timeText(const ClipboardItem& item);

QString accessibilityLabel(const ClipboardItem& item, Tab tab, bool isSelectionMode, bool isSelected);
QString accessibilityHint(Tab tab, bool isSelectionMode, bool isSelected);

// The star and trash show on the hovered card outside selection mode, unless it is selected.
bool showsHoverButtons(bool isHovered, bool isSelectionMode, bool isSelected);
// The selection badge: in selection mode, or on a selected card.
bool showsBadge(bool isSelectionMode, bool isSelected);

enum class Look { rest, hover, selected };
Look look(bool isHovered, bool isSelected);
// The hovered border's opacity: 0.12 in the images tab; the GIF tab's border ignores hover.
qreal borderOpacity(Tab tab, Look look);
// 1.02 while hovered, selected or not.
qreal scale(bool isHovered);

} // namespace pastrelo::MediaGridCardRules
