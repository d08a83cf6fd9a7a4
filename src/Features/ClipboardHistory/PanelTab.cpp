#include "PanelTab.h"

namespace pastrelo {

QString key(PanelTab tab)
{
    switch (tab) {
    case PanelTab::favorites: return QStringLiteral("favorites");
    case PanelTab::emoji: return QStringLiteral("emoji");
    case PanelTab::gif: return QStringLiteral("gif");
    case PanelTab::image: return QStringLiteral("image");
    case PanelTab::kaomoji: return QStringLiteral("kaomoji");
    case PanelTab::symbols: return QStringLiteral("symbols");
    case PanelTab::clipboard: return QStringLiteral("clipboard");
    }
    return {};
}

std::optional<PanelTab> panelTabFromKey(const QString& text)
{
    for (const PanelTab tab : allPanelTabs) {
        if (key(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString label(PanelTab tab)
{
    switch (tab) {
    case PanelTab::favorites: return QStringLiteral("Favorites");
    case PanelTab::emoji: return QStringLiteral("Emoji");
    case PanelTab::gif: return QStringLiteral("GIF");
    case PanelTab::image: return QStringLiteral("Images");
    case PanelTab::kaomoji: return QStringLiteral("Kaomoji");
    case PanelTab::symbols: return QStringLiteral("Symbols");
    case PanelTab::clipboard: return QStringLiteral("Pastrelo"); // the history carries the product's name
    }
    return {};
}

QString icon(PanelTab tab)
{
    switch (tab) {
    case PanelTab::favorites: return QStringLiteral("star.fill");
    case PanelTab::emoji: return QStringLiteral("face.smiling");
    case PanelTab::gif: return QStringLiteral("play.square");
    case PanelTab::image: return QStringLiteral("photo");
    case PanelTab::kaomoji: return QStringLiteral("character.bubble");
    case PanelTab::symbols: return QStringLiteral("textformat");
    case PanelTab::clipboard: return QStringLiteral("doc.on.clipboard");
    }
    return {};
}

QString accessibilityLabel(PanelTab tab)
{
    return label(tab) + QStringLiteral(" tab");
}

QString accessibilityHint(PanelTab tab, bool selected)
{
    return selected ? QStringLiteral("Currently selected tab") : QStringLiteral("Double-tap to switch to ") + label(tab);
}

} // namespace pastrelo
