#include "AnimatedLook.h"

#include "Platform/SystemLog.h"

namespace pastrelo {

AnimatedLook::AnimatedLook(QObject* parent)
    : QObject(parent)
{
}

void AnimatedLook::define(const QString& name, double initial)
{
    m_current.insert(name, initial);
    m_currentMotion.insert(name, Motion::none());
    m_motions.insert(name, Motion::none().toAnimation());
    m_values.insert(name, initial);
}

void AnimatedLook::set(const QString& name, double value, Motion motion)
{
    const auto it = m_current.find(name);
    if (it == m_current.end()) {
        SystemLog::print(QStringLiteral("AnimatedLook: no value named ") + name);
        return;
    }
    if (*it == value)
        return;
    *it = value;
    if (m_currentMotion.value(name) != motion) {
        m_currentMotion.insert(name, motion);
        m_motions.insert(name, motion.toAnimation());
    }
    m_values.insert(name, value);
}

double AnimatedLook::value(const QString& name) const
{
    return m_current.value(name);
}

Motion AnimatedLook::motion(const QString& name) const
{
    return m_currentMotion.value(name);
}

} // namespace pastrelo
