#pragma once

#include "Models/AppSettingsEnums.h"
#include "Models/ClipboardItem.h"

#include <QString>
#include <Qt>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pastrelo::ItemCardRules {

// What the item card decides, as plain functions of its inputs.

// The callbacks a card reports to the list that holds it.
enum class Callback {
    select,
    deleteItem,
    pin,
    favorite,
    paste,
    toggleMultiSelect,
    shiftSelect,
    commandSelect,
    toggleActions,
    closeActions,
};
QString name(Callback callback); // "select", "deleteItem", ...

// Which of the optional callbacks the list gave; an absent one is skipped.
struct Presence {
    bool paste = true;
    bool toggleMultiSelect = true;
    bool shiftSelect = true;
    bool commandSelect = true;
    bool toggleActions = true;
    bool closeActions = true;
};

// What a click is decided on: the modifiers of its own press, and the card's state when that
// press began (a handler running between press and release must not change the outcome).
struct PressState {
    Qt::KeyboardModifiers modifiers;
    bool isSelectionMode = false;
    bool isInMultiSelect = false;
    bool isActionsExpanded = false;
    // Some card of the list, this one or another, has its action row open.
    bool anyActionsExpanded = false;
};

// Shift is Shift; Command is Ctrl.
bool hasShift(Qt::KeyboardModifiers modifiers);
bool hasCommand(Qt::KeyboardModifiers modifiers);

// Every click in the list closes an open action row, whatever else it does. A handler of the
// list never hears a click that a card took, so the card under the click reports the closing
// (closeActions) itself whenever some card's row was open at the press.
//
// A click on the header, preview or text. A plain click while an action row is open (this
// card's or another's) only closes it.
std::vector<Callback> contentClick(const PressState& press, const Presence& presence);
// The checkbox selects; of the rows it only closes one that is open (the list's rule above).
std::vector<Callback> checkboxClick(const PressState& press, const Presence& presence);
// A star, pin or eye mark: its own action (none for the eye, which the card handles), then the
// list's closing of an open row.
std::vector<Callback> markClick(std::optional<Callback> mark, const PressState& press, const Presence& presence);
std::vector<Callback> optionsClick(bool isActionsExpanded, const Presence& presence);
// The round buttons beside an open card.
std::vector<Callback> afterCopyButton(const Presence& presence);
std::vector<Callback> deleteButton(const Presence& presence);
// Whether a click on those buttons counts: one whose press began before they were shown, or
// within the double-click interval of their showing, is the rest of the click (or the second
// click of a double-click) that opened the row, not a choice of Copy or Delete.
bool actionButtonTakesClick(std::optional<std::chrono::milliseconds> shownAt, std::chrono::milliseconds pressedAt,
                            std::chrono::milliseconds doubleClickInterval);

// Sensitivity of an item for display, the first rule that applies: detection off, none;
// flagged at capture; copied from a password manager; the detector's verdict on its text.
// The detector runs only when the earlier rules leave the question open.
bool isSensitive(const ClipboardItem& item, bool detectionOn, const std::function<bool(const QString&)>& detector);
// Whether the action masks a sensitive item ("Hide", "Show first 3 characters").
bool masks(SensitiveContentAction action);

// The item's type as a title when it has no text: "Text", "Richtext", "Url", ...
QString typeTitle(ClipboardType type);
// The bullet "•" (U+2022) `count` times.
QString bullets(int count);
// The masked form of a text: "Hide" gives 12 to 24 bullets, "Show first 3 characters" the
// first three characters and 10 to 20 bullets, counted in grapheme clusters. Nothing beyond
// the first three characters is in the result. Other actions give the text.
QString maskedText(const QString& text, SensitiveContentAction action);
// What the card shows and speaks.
QString displayText(const ClipboardItem& item, bool isSensitive, bool isRevealed, SensitiveContentAction action);

// The longest text the card hands to the view: it shows six lines at most, and a longer text
// would only cost layout. Cut at a grapheme boundary.
inline constexpr qsizetype maxShownLength = 4096;
QString shownPrefix(const QString& text);

QString accessibilityLabel(const ClipboardItem& item, const QString& displayText, bool isSelectionMode,
                           bool isInMultiSelect);
QString accessibilityHint(bool isSelectionMode, bool isInMultiSelect);

// What the card shows above its text.
enum class PreviewKind {
    text,     // displayText in the text colour
    link,     // displayText in the link colour
    image,    // the image file, fitted
    gifLink,  // a GIF fetched by its link
    gifBytes, // a GIF file of the history, played
    none,     // an image whose file is gone: nothing at all
};
QString name(PreviewKind kind);

struct FileProbe {
    std::function<bool(const QString&)> isReadable;
};
// A masked item shows its masked text even when that text is a GIF link: the link is neither
// shown nor fetched until the item is revealed.
PreviewKind previewKind(const ClipboardItem& item, bool isMasked, const FileProbe& files);

// Sizes of the card for a density.
struct StyleMetrics {
    int contentHorizontalPadding;
    int contentVerticalPadding;
    int trailingVerticalPadding;
    int trailingPadding;
    int textSize;
    int lineLimit;
    int previewMaxHeight;
};
StyleMetrics metrics(InterfaceStyle style);

// The card's fill and border: highlighted (in the multi-selection or selected), hovered with
// its action row closed, or at rest.
enum class Look { rest, hover, highlighted };
Look look(bool isHighlighted, bool isHovered, bool isActionsExpanded);

} // namespace pastrelo::ItemCardRules
