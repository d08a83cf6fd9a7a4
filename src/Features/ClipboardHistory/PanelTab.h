#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pastrelo {

// The panel's tabs, in the order of the strip, left to right.
enum class PanelTab { favorites, emoji, gif, image, kaomoji, symbols, clipboard };
inline constexpr std::array<PanelTab, 7> allPanelTabs{
    PanelTab::favorites, PanelTab::emoji,   PanelTab::gif,       PanelTab::image,
    PanelTab::kaomoji,   PanelTab::symbols, PanelTab::clipboard,
};

// The case name ("emoji"), which the views key their content by.
QString key(PanelTab tab);
std::optional<PanelTab> panelTabFromKey(const QString& key);
QString label(PanelTab tab);
// Its symbol image name.
QString icon(PanelTab tab);

// What assistive technology says of the tab's button.
QString accessibilityLabel(PanelTab tab);
QString accessibilityHint(PanelTab tab, bool selected);

} // namespace pastrelo
