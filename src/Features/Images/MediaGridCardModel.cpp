#include "MediaGridCardModel.h"

namespace pastrelo {

using namespace MediaGridCardRules;

bool MediaGridCardModel::showsHoverButtons() const
{
    return MediaGridCardRules::showsHoverButtons(m_isHovered, selectionMode(), selected());
}

bool MediaGridCardModel::showsBadge() const
{
    return MediaGridCardRules::showsBadge(selectionMode(), selected());
}

QString MediaGridCardModel::look() const
{
    switch (MediaGridCardRules::look(m_isHovered, selected())) {
    case Look::rest:
        return QStringLiteral("rest");
    case Look::hover:
        return QStringLiteral("hover");
    case Look::selected:
        return QStringLiteral("selected");
    }
    return {};
}

qreal MediaGridCardModel::borderOpacity() const
{
    return MediaGridCardRules::borderOpacity(tab(), MediaGridCardRules::look(m_isHovered, selected()));
}

qreal MediaGridCardModel::borderWidth() const
{
    return selected() ? 1.5 : 1.0;
}

QString MediaGridCardModel::badgeSymbol() const
{
    return selected() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

} // namespace pastrelo
