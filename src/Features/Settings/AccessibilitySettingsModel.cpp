#include "AccessibilitySettingsModel.h"

#include "Core/Permissions/PermissionManager.h"

namespace pastrelo {

AccessibilitySettingsModel::AccessibilitySettingsModel(QObject* parent)
    : AccessibilitySettingsModel(PermissionManager::shared(), parent)
{
}

AccessibilitySettingsModel::AccessibilitySettingsModel(PermissionManager& permissions, QObject* parent)
    : SettingsPaneModel(parent)
    , m_permissions(&permissions)
{
    connect(&permissions, &PermissionManager::accessibilityGrantedChanged, this,
            &AccessibilitySettingsModel::accessibilityGrantedChanged);
}

void AccessibilitySettingsModel::setAssistiveAutoInsert(bool enabled)
{
    if (isClosed())
        return;
    mutableSettings().assistiveAutoInsert = enabled;
    commit();
    // Stored whether or not the permission comes; turning it off never asks.
    if (enabled && m_permissions && !m_permissions->isAccessibilityGranted())
        m_permissions->requestAccessibility();
}

bool AccessibilitySettingsModel::isAccessibilityGranted() const
{
    return m_permissions && m_permissions->isAccessibilityGranted();
}

QString AccessibilitySettingsModel::permissionSubtitle() const
{
    if (isAccessibilityGranted())
        return QStringLiteral("Key presses can be sent to other applications (XTEST). Assistive single-action insertion is active.");
    return QStringLiteral("Required to enable assistive single-action insertion for users with physical or motor difficulty.");
}

void AccessibilitySettingsModel::appeared()
{
    if (!isClosed() && m_permissions)
        m_permissions->checkPermissions();
}

void AccessibilitySettingsModel::grantPermission()
{
    if (!isClosed() && m_permissions)
        m_permissions->requestAccessibility();
}

} // namespace pastrelo
