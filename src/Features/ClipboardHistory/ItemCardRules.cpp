#include "ItemCardRules.h"

#include "Core/Clipboard/ClipboardClassifier.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace pastrelo::ItemCardRules {
namespace {

constexpr QChar kBullet(0x2022);

// Positions after the first `limit` grapheme clusters of a text (fewer when it is shorter).
std::vector<qsizetype> clusterEnds(const QString& text, qsizetype limit)
{
    std::vector<qsizetype> ends;
    if (text.isEmpty() || limit <= 0)
        return ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype end = finder.toNextBoundary(); end > 0 && static_cast<qsizetype>(ends.size()) < limit;
         end = finder.toNextBoundary())
        ends.push_back(end);
    return ends;
}

} // namespace

QString name(Callback callback)
{
    switch (callback) {
    case Callback::select: return QStringLiteral("select");
    case Callback::deleteItem: return QStringLiteral("deleteItem");
    case Callback::pin: return QStringLiteral("pin");
    case Callback::favorite: return QStringLiteral("favorite");
    case Callback::paste: return QStringLiteral("paste");
    case Callback::toggleMultiSelect: return QStringLiteral("toggleMultiSelect");
    case Callback::shiftSelect: return QStringLiteral("shiftSelect");
    case Callback::commandSelect: return QStringLiteral("commandSelect");
    case Callback::toggleActions: return QStringLiteral("toggleActions");
    case Callback::closeActions: return QStringLiteral("closeActions");
    }
    return {};
}

bool hasShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier);
}

bool hasCommand(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

namespace {

bool anyRowOpen(const PressState& press)
{
    return press.anyActionsExpanded || press.isActionsExpanded;
}

// The list's closing of an open row, after what the click itself does.
std::vector<Callback> withListTap(std::vector<Callback> calls, const PressState& press, const Presence& presence)
{
    if (anyRowOpen(press) && presence.closeActions)
        calls.push_back(Callback::closeActions);
    return calls;
}

} // namespace

std::vector<Callback> contentClick(const PressState& press, const Presence& presence)
{
    std::vector<Callback> calls;
    if (hasShift(press.modifiers) && presence.shiftSelect) {
        calls.push_back(Callback::shiftSelect);
    } else if (hasCommand(press.modifiers) && presence.commandSelect) {
        calls.push_back(Callback::commandSelect);
    } else if (press.isSelectionMode || press.isInMultiSelect) {
        if (presence.toggleMultiSelect)
            calls.push_back(Callback::toggleMultiSelect);
    } else if (!anyRowOpen(press)) {
        calls.push_back(Callback::select);
    } // else an open row, this card's or another's: the click only closes it
    return withListTap(std::move(calls), press, presence);
}

std::vector<Callback> checkboxClick(const PressState& press, const Presence& presence)
{
    std::vector<Callback> calls;
    if (hasShift(press.modifiers) && presence.shiftSelect)
        calls.push_back(Callback::shiftSelect);
    else if (hasCommand(press.modifiers) && presence.commandSelect)
        calls.push_back(Callback::commandSelect);
    else if (presence.toggleMultiSelect)
        calls.push_back(Callback::toggleMultiSelect);
    return withListTap(std::move(calls), press, presence);
}

std::vector<Callback> markClick(std::optional<Callback> mark, const PressState& press, const Presence& presence)
{
    std::vector<Callback> calls;
    if (mark)
        calls.push_back(*mark);
    return withListTap(std::move(calls), press, presence);
}

std::vector<Callback> optionsClick(bool isActionsExpanded, const Presence& presence)
{
    if (isActionsExpanded)
        return presence.closeActions ? std::vector{Callback::closeActions} : std::vector<Callback>{};
    return presence.toggleActions ? std::vector{Callback::toggleActions} : std::vector<Callback>{};
}

std::vector<Callback> afterCopyButton(const Presence& presence)
{
    return presence.closeActions ? std::vector{Callback::closeActions} : std::vector<Callback>{};
}

std::vector<Callback> deleteButton(const Presence& presence)
{
    std::vector<Callback> calls;
    if (presence.closeActions)
        calls.push_back(Callback::closeActions);
    calls.push_back(Callback::deleteItem);
    return calls;
}

bool actionButtonTakesClick(std::optional<std::chrono::milliseconds> shownAt, std::chrono::milliseconds pressedAt,
                            std::chrono::milliseconds doubleClickInterval)
{
    return shownAt && pressedAt >= *shownAt + doubleClickInterval;
}

bool isSensitive(const ClipboardItem& item, bool detectionOn, const std::function<bool(const QString&)>& detector)
{
    if (!detectionOn)
        return false;
    if (item.isSensitive)
        return true;
    if (ClipboardClassifier::isPasswordManagerBundleId(item.sourceBundleIdentifier))
        return true;
    if (item.text)
        return detector(*item.text);
    return false;
}

bool masks(SensitiveContentAction action)
{
    return action == SensitiveContentAction::hide || action == SensitiveContentAction::showFirstThree;
}

QString typeTitle(ClipboardType type)
{
    // The raw value capitalised word by word: first letter upper case, the rest lower case.
    const QString raw = rawValue(type);
    return raw.left(1).toUpper() + raw.mid(1).toLower();
}

QString bullets(int count)
{
    return QString(std::max(count, 0), kBullet);
}

QString maskedText(const QString& text, SensitiveContentAction action)
{
    switch (action) {
    case SensitiveContentAction::hide: {
        // Counting stops where the clamp makes further characters irrelevant.
        const auto count = static_cast<int>(clusterEnds(text, 24).size());
        return bullets(std::clamp(count, 12, 24));
    }
    case SensitiveContentAction::showFirstThree: {
        const std::vector<qsizetype> ends = clusterEnds(text, 23);
        const auto count = static_cast<int>(ends.size());
        const qsizetype prefixEnd = count == 0 ? 0 : ends[static_cast<std::size_t>(std::min(count, 3) - 1)];
        return text.left(prefixEnd) + bullets(std::clamp(count - 3, 10, 20));
    }
    case SensitiveContentAction::show:
    case SensitiveContentAction::dontCopy:
        break;
    }
    return text;
}

QString displayText(const ClipboardItem& item, bool isSensitive, bool isRevealed, SensitiveContentAction action)
{
    if (!item.text)
        return typeTitle(item.type);
    if (isSensitive && !isRevealed)
        return maskedText(*item.text, action);
    return *item.text;
}

QString shownPrefix(const QString& text)
{
    if (text.size() <= maxShownLength)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(maxShownLength);
    if (finder.isAtBoundary())
        return text.left(maxShownLength);
    const qsizetype cut = finder.toPreviousBoundary();
    return text.left(cut > 0 ? cut : maxShownLength);
}

QString accessibilityLabel(const ClipboardItem& item, const QString& displayText, bool isSelectionMode,
                           bool isInMultiSelect)
{
    QString label = item.sourceAppName.value_or(QStringLiteral("Application")) + QStringLiteral(": ") + displayText;
    if (isSelectionMode)
        label += isInMultiSelect ? QStringLiteral(", Selected") : QStringLiteral(", Not selected");
    else if (isInMultiSelect)
        label += QStringLiteral(", Selected");
    if (item.isPinned)
        label += QStringLiteral(", Pinned");
    if (item.isFavorite)
        label += QStringLiteral(", Favorite");
    return label;
}

QString accessibilityHint(bool isSelectionMode, bool isInMultiSelect)
{
    if (isSelectionMode)
        return isInMultiSelect ? QStringLiteral("Double-tap to deselect item") : QStringLiteral("Double-tap to select item");
    return QStringLiteral("Double-tap to copy or insert clipboard content");
}

QString name(PreviewKind kind)
{
    switch (kind) {
    case PreviewKind::text: return QStringLiteral("text");
    case PreviewKind::link: return QStringLiteral("link");
    case PreviewKind::image: return QStringLiteral("image");
    case PreviewKind::gifLink: return QStringLiteral("gifLink");
    case PreviewKind::gifBytes: return QStringLiteral("gifBytes");
    case PreviewKind::none: return QStringLiteral("none");
    }
    return {};
}

PreviewKind previewKind(const ClipboardItem& item, bool isMasked, const FileProbe& files)
{
    if (!isMasked && item.gifURLString())
        return PreviewKind::gifLink;
    if (item.type == ClipboardType::image && item.imagePath) {
        const bool readable = files.isReadable && files.isReadable(*item.imagePath);
        if (!readable)
            return PreviewKind::none;
        return item.imagePath->toLower().endsWith(QLatin1String(".gif")) ? PreviewKind::gifBytes : PreviewKind::image;
    }
    return item.type == ClipboardType::url ? PreviewKind::link : PreviewKind::text;
}

StyleMetrics metrics(InterfaceStyle style)
{
    switch (style) {
    case InterfaceStyle::compact: return {8, 6, 6, 8, 11, 2, 50};
    case InterfaceStyle::comfortable: return {12, 10, 10, 12, 13, 4, 80};
    case InterfaceStyle::spacious: return {16, 14, 14, 16, 14, 6, 110};
    }
    return {12, 10, 10, 12, 13, 4, 80};
}

Look look(bool isHighlighted, bool isHovered, bool isActionsExpanded)
{
    if (isHighlighted)
        return Look::highlighted;
    if (isHovered && !isActionsExpanded)
        return Look::hover;
    return Look::rest;
}

} // namespace pastrelo::ItemCardRules
