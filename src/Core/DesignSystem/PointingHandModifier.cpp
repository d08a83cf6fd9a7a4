#include "PointingHandModifier.h"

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
    if (hovering) {
        m_window = window();
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
        m_window.clear();
    }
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
    unsetCursor();
    // The window may still show the hand it took from this item: give it its own cursor back.
    if (m_window && m_window->cursor().shape() == Qt::PointingHandCursor)
        m_window->unsetCursor();
    m_window.clear();
    if (notify)
        Q_EMIT isHoveredChanged();
}

} // namespace pastrelo
