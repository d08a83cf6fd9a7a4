#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// One drop shadow of the design: colour, blur radius and offset, in points. QML reads it as a
// value (DesignSystem.cardShadow.radius); CardShadow.qml draws it.
struct JWShadow {
    Q_GADGET
    QML_VALUE_TYPE(jwShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)

public:
    QColor color;
    double radius = 0;
    double x = 0;
    double y = 0;

    // Cards, buttons and chips at rest.
    static JWShadow card();
    // Highlighted cards and hovered round action buttons.
    static JWShadow cardSelected();

    friend bool operator==(const JWShadow&, const JWShadow&) = default;
};

} // namespace pastrelo
