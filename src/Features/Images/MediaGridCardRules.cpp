#include "MediaGridCardRules.h"

#include <QLocale>
#include <QRegularExpression>

namespace pastrelo::MediaGridCardRules {

namespace {

bool hasGifPath(const ClipboardItem& item)
{
    return item.imagePath && item.imagePath->endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
}

} // namespace

bool isImageTabItem(const ClipboardItem& item)
{
    return item.type == ClipboardType::image && item.imagePath && !hasGifPath(item) && !item.gifURLString();
}

bool isGifTabItem(const ClipboardItem& item)
{
    return hasGifPath(item) || item.gifURLString().has_value();
}

QString name(Thumbnail thumbnail)
{
    switch (thumbnail) {
    case Thumbnail::gifLink:
        return QStringLiteral("gifLink");
    case Thumbnail::gifBytes:
        return QStringLiteral("gifBytes");
    case Thumbnail::image:
        return QStringLiteral("image");
    case Thumbnail::symbol:
        return QStringLiteral("symbol");
    case Thumbnail::masked:
        return QStringLiteral("masked");
    }
    return {};
}

Thumbnail thumbnail(const ClipboardItem& item, bool isMasked, const FileProbe& files)
{
    // A masked item's link is its secret: it is not fetched, nor its picture decoded.
    if (isMasked)
        return Thumbnail::masked;
    if (item.gifURLString())
        return Thumbnail::gifLink;
    if (!item.imagePath)
        return Thumbnail::symbol;
    if (hasGifPath(item) && files.isReadable && files.isReadable(*item.imagePath))
        return Thumbnail::gifBytes;
    return Thumbnail::image;
}

QString noPathSymbol(Tab tab)
{
    return tab == Tab::images ? QStringLiteral("photo") : QStringLiteral("film");
}

QString kindLabel(const ClipboardItem& item, Tab tab)
{
    if (item.sourceAppName)
        return item.sourceAppName->toUpper();
    return tab == Tab::images ? QStringLiteral("IMAGE") : QStringLiteral("GIF");
}

QString timeText(const ClipboardItem& item)
{
    // Some locales' short format still carries seconds; the card shows hours and minutes.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return QLocale().toString(item.createdAt.toLocalTime().time(), format);
}

QString accessibilityLabel(const ClipboardItem& item, Tab tab, bool isSelectionMode, bool isSelected)
{
    if (tab == Tab::gifs) {
        QString label = item.sourceAppName.value_or(QStringLiteral("GIF")) + QStringLiteral(": Copied animated GIF");
        if (item.isFavorite)
            label += QStringLiteral(", Favorite");
        return label;
    }
    QString state;
    if (isSelectionMode)
        state = isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    else
        state = isSelected ? QStringLiteral("Selected") : QStringLiteral("Copied image");
    return item.sourceAppName.value_or(QStringLiteral("Image")) + QStringLiteral(", ") + state;
}

QString accessibilityHint(Tab tab, bool isSelectionMode, bool isSelected)
{
    if (tab == Tab::gifs)
        return QStringLiteral("Double-tap to copy or insert GIF");
    if (isSelectionMode)
        return isSelected ? QStringLiteral("Double-tap to deselect image") : QStringLiteral("Double-tap to select image");
    return QStringLiteral("Double-tap to copy or insert image");
}

bool showsHoverButtons(bool isHovered, bool isSelectionMode, bool isSelected)
{
    return isHovered && !isSelectionMode && !isSelected;
}

bool showsBadge(bool isSelectionMode, bool isSelected)
{
    return isSelectionMode || isSelected;
}

Look look(bool isHovered, bool isSelected)
{
    if (isSelected)
        return Look::selected;
    return isHovered ? Look::hover : Look::rest;
}

qreal borderOpacity(Tab tab, Look look)
{
    return tab == Tab::images && look == Look::hover ? 0.12 : 0.06;
}

qreal scale(bool isHovered)
{
    return isHovered ? 1.02 : 1.0;
}

} // namespace pastrelo::MediaGridCardRules
