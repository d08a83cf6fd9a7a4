/*
 * Turns starting at login on or off through a set of replaceable callbacks, and reports the state
 * as a bool or as text. No state is kept here: every query asks the backend again. A change
 * request reads the status first, returns early when there is nothing to do, and otherwise
 * registers or unregisters and logs the outcome.
 */
#include "LaunchAtLoginManager.h"

#include "Platform/SystemLog.h"

namespace pastrelo {

// The lambdas hold their own copies of the item, so the backend can outlive the argument.
LaunchAtLoginManager::Backend LaunchAtLoginManager::Backend::fromLoginItems(const LoginItems& item)
{
    return Backend{
        [item] { return item.status(); },
        [item] { return item.registerItem(); },
        [item] { return item.unregisterItem(); },
        &LoginItems::openSystemSettingsLoginItems,
    };
}

LaunchAtLoginManager& LaunchAtLoginManager::shared()
{
    static LaunchAtLoginManager instance(Backend::fromLoginItems(LoginItems::mainApp()));
    return instance;
}

LaunchAtLoginManager::LaunchAtLoginManager(Backend backend)
    : m_backend(std::move(backend))
{
}

QString LaunchAtLoginManager::describe(LoginItems::Status status)
{
    switch (status) {
    case LoginItems::Status::notRegistered: return QStringLiteral("notRegistered");
    case LoginItems::Status::enabled: return QStringLiteral("enabled");
    case LoginItems::Status::requiresApproval: return QStringLiteral("requiresApproval");
    case LoginItems::Status::notFound: return QStringLiteral("notFound");
    }
    // Reached by a value with no case above: 7 would give "unknown(7)".
    return QStringLiteral("unknown(%1)").arg(static_cast<int>(status));
}

bool LaunchAtLoginManager::isEnabled() const
{
    return m_backend.status() == LoginItems::Status::enabled;
}

QString LaunchAtLoginManager::statusDescription() const
{
    return describe(m_backend.status());
}

bool LaunchAtLoginManager::setLaunchAtLogin(bool enabled)
{
    const LoginItems::Status status = m_backend.status();
    SystemLog::log(QStringLiteral("[LaunchAtLogin] Target enabled: %1, Current SMAppService status: %2")
                       .arg(enabled ? 1 : 0)
                       .arg(describe(status)));

    std::optional<QString> error;
    if (enabled) {
        if (status == LoginItems::Status::enabled)
            return true;
        // Approval is left to the user, so true here does not mean that isEnabled() now holds.
        if (status == LoginItems::Status::requiresApproval) {
            m_backend.openLoginItemsSettings();
            return true;
        }
        error = m_backend.registerItem();
        if (!error) {
            SystemLog::log(QStringLiteral("[LaunchAtLogin] Successfully registered to launch at login. New status: %1")
                               .arg(statusDescription()));
            return true;
        }
    } else {
        // An item still waiting for approval is unregistered too; the other states already count
        // as off.
        if (status != LoginItems::Status::enabled && status != LoginItems::Status::requiresApproval)
            return true;
        error = m_backend.unregisterItem();
        if (!error) {
            SystemLog::log(
                QStringLiteral("[LaunchAtLogin] Successfully unregistered from launch at login. New status: %1")
                    .arg(statusDescription()));
            return true;
        }
    }

    // Every success has returned by now, so error holds a value.
    SystemLog::log(QStringLiteral("[LaunchAtLogin] Failed to set launch at login: %1").arg(*error));
    // Read afresh, since the failed call may have changed the status; the result stays false even
    // when the settings open.
    if (m_backend.status() == LoginItems::Status::requiresApproval)
        m_backend.openLoginItemsSettings();
    return false;
}

} // namespace pastrelo
