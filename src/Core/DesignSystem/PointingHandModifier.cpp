#include "PointingHandModifier.h"

#include <QCursor>

namespace pastrelo {

PointingHandModifier::PointingHandModifier(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Only a cursor: presses and hovers go to the control underneath.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

PointingHandModifier::~PointingHandModifier()
{
    disappeared(false); // nobody is left to tell
}

void PointingHandModifier::hoverChanged(bool hovering)
{
    if (hovering == m_isHovered)
        return;
    m_isHovered = hovering;
    if (hovering)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    Q_EMIT isHoveredChanged();
}

void PointingHandModifier::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if ((change == ItemSceneChange && value.window == nullptr) || (change == ItemVisibleHasChanged && !value.boolValue))
        disappeared(true);
}

void PointingHandModifier::disappeared(bool notify)
{
    if (!m_isHovered)
        return;
    m_isHovered = false;
    // Unset while still in the window: the window then shows what lies under the pointer.
    unsetCursor();
    if (notify)
        Q_EMIT isHoveredChanged();
}

} // namespace pastrelo
