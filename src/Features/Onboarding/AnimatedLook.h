#pragma once

#include "Motion.h"

#include <QHash>
#include <QObject>
#include <QQmlPropertyMap>
#include <QString>

namespace pastrelo {

// The look values of one view (opacities, offsets, scales, hover and press amounts), each with
// the motion of its latest change. The view binds each value to `values.<name>` and animates
// it with `motions.<name>`; this object decides what the values are and how they move there.
class AnimatedLook : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQmlPropertyMap* values READ values CONSTANT)
    Q_PROPERTY(QQmlPropertyMap* motions READ motions CONSTANT)

public:
    explicit AnimatedLook(QObject* parent = nullptr);

    QQmlPropertyMap* values() { return &m_values; }
    QQmlPropertyMap* motions() { return &m_motions; }

    // Declares a value with its starting look (no motion).
    void define(const QString& name, double initial);
    // Moves a declared value; the motion is published first so the view animates the change
    // with it. Setting the value it already has changes nothing.
    void set(const QString& name, double value, Motion motion);

    double value(const QString& name) const;
    Motion motion(const QString& name) const;
    bool has(const QString& name) const { return m_current.contains(name); }
    QStringList names() const { return m_current.keys(); }

private:
    QQmlPropertyMap m_values;
    QQmlPropertyMap m_motions;
    QHash<QString, double> m_current;
    QHash<QString, Motion> m_currentMotion;
};

} // namespace pastrelo
