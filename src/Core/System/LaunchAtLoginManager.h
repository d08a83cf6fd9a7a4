#pragma once

#include "Platform/LoginItems.h"

#include <QString>

#include <functional>
#include <optional>

namespace pastrelo {

// Carries out the launch-at-login setting on the login item of this program and logs every
// change to the system log. Holds no state: each answer is read from the login item.
class LaunchAtLoginManager {
public:
    // The login item's operations; fromLoginItems() uses an XDG autostart entry.
    struct Backend {
        std::function<LoginItems::Status()> status;
        std::function<std::optional<QString>()> registerItem;   // error description, or none
        std::function<std::optional<QString>()> unregisterItem;
        std::function<bool()> openLoginItemsSettings;
        static Backend fromLoginItems(const LoginItems& item);
    };

    // For this program's own entry.
    static LaunchAtLoginManager& shared();

    explicit LaunchAtLoginManager(Backend backend);

    // False only when registering or unregistering failed.
    bool setLaunchAtLogin(bool enabled);
    bool isEnabled() const;
    QString statusDescription() const;

    static QString describe(LoginItems::Status status);

private:
    Backend m_backend;
};

} // namespace pastrelo
