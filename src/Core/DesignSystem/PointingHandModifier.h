#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The pointing hand over a clickable control. Put one inside the control, filling it, and feed
// it the control's hover reports:
//     PointingHandModifier { anchors.fill: parent; hovered: button.hovered }
// The cursor belongs to this item alone (no application-wide cursor stack). A repeated report
// changes nothing, and when the item goes away while hovered the window's cursor is given
// back, so no pointing hand is left behind.
class PointingHandModifier : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ isHovered WRITE hoverChanged NOTIFY isHoveredChanged)
public:
    explicit PointingHandModifier(QQuickItem* parent = nullptr);
    ~PointingHandModifier() override;

    bool isHovered() const { return m_isHovered; }
    // One hover report.
    Q_INVOKABLE void hoverChanged(bool hovering);

Q_SIGNALS:
    void isHoveredChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void disappeared(bool notify);

    bool m_isHovered = false;
    QPointer<QQuickWindow> m_window; // where the hand was shown
};

} // namespace pastrelo
