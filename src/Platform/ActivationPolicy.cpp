#include "ActivationPolicy.h"

#include "WindowStates.h"

#include <QWindow>

namespace pastrelo {

ActivationPolicy& ActivationPolicy::shared()
{
    static ActivationPolicy policy;
    return policy;
}

ActivationPolicy::ActivationPolicy(QObject* parent)
    : QObject(parent)
{
}

void ActivationPolicy::setPolicy(Policy policy)
{
    if (m_policy == policy)
        return;
    m_policy = policy;
    m_windows.removeAll(nullptr);
    for (const QPointer<QWindow>& window : std::as_const(m_windows))
        apply(window);
    Q_EMIT policyChanged(policy);
}

void ActivationPolicy::manage(QWindow* window)
{
    if (!window || m_windows.contains(window))
        return;
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    apply(window);
}

void ActivationPolicy::apply(QWindow* window) const
{
    const bool skip = m_policy == Policy::accessory;
    WindowStates::setState(window, QByteArrayLiteral("_NET_WM_STATE_SKIP_TASKBAR"), skip);
    WindowStates::setState(window, QByteArrayLiteral("_NET_WM_STATE_SKIP_PAGER"), skip);
}

} // namespace pastrelo
