#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The pointing hand over a clickable control. Put one inside the control, filling it, and feed
// it the control's hover reports:
//     PointingHandModifier { anchors.fill: parent; hovered: button.hovered }
// The cursor belongs to this item alone (no application-wide cursor stack). A repeated report
// changes nothing, and an item that goes away while hovered takes its hand with it.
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
};

} // namespace pastrelo
