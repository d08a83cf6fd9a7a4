#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWindow;

namespace pastrelo {

// How the program presents itself on the desktop. A regular application has its windows in the
// task bar and pager; an accessory lives in the tray, and its windows skip both. Windows follow
// the policy once handed to manage(). Main thread only.
class ActivationPolicy : public QObject {
    Q_OBJECT
public:
    enum class Policy { regular, accessory };
    Q_ENUM(Policy)

    static ActivationPolicy& shared();

    explicit ActivationPolicy(QObject* parent = nullptr);

    Policy policy() const { return m_policy; }
    void setPolicy(Policy policy);

    // The window follows the policy from now on, until it is destroyed.
    void manage(QWindow* window);

Q_SIGNALS:
    void policyChanged(pastrelo::ActivationPolicy::Policy policy);

private:
    void apply(QWindow* window) const;

    Policy m_policy = Policy::regular;
    QList<QPointer<QWindow>> m_windows;
};

} // namespace pastrelo
