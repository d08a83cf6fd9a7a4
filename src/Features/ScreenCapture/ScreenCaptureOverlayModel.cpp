#include "ScreenCaptureOverlayModel.h"

#include "Services/ScreenCaptureGeometry.h"

#include <QFontDatabase>

namespace pastrelo {

ScreenCaptureOverlayModel::ScreenCaptureOverlayModel(QObject* parent)
    : QObject(parent)
{
}

QRectF ScreenCaptureOverlayModel::selectionRect() const
{
    return ScreenCaptureGeometry::selectionRect(m_dragStart, m_dragCurrent);
}

bool ScreenCaptureOverlayModel::showsSizeLabel() const
{
    return isDragging() && ScreenCaptureGeometry::showsSizeLabel(selectionRect());
}

QString ScreenCaptureOverlayModel::sizeLabelText() const
{
    return ScreenCaptureGeometry::sizeLabelText(selectionRect());
}

QPointF ScreenCaptureOverlayModel::sizeLabelCenter() const
{
    return ScreenCaptureGeometry::sizeLabelCenter(selectionRect());
}

QString ScreenCaptureOverlayModel::labelFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void ScreenCaptureOverlayModel::dragChanged(QPointF location)
{
    if (!m_dragStart)
        m_dragStart = location;
    m_dragCurrent = location;
    Q_EMIT selectionChanged();
}

void ScreenCaptureOverlayModel::dragEnded()
{
    const QRectF rect = selectionRect();
    reset();
    Q_EMIT selectionComplete(rect);
}

void ScreenCaptureOverlayModel::cancel()
{
    reset();
    Q_EMIT selectionComplete(QRectF());
}

void ScreenCaptureOverlayModel::reset()
{
    const bool changed = m_dragStart || m_dragCurrent;
    m_dragStart.reset();
    m_dragCurrent.reset();
    if (changed)
        Q_EMIT selectionChanged();
}

} // namespace pastrelo
