#include "PermissionManager.h"

#include "Platform/Permissions.h"

#include <QCoreApplication>
#include <QPointer>

namespace pastrelo {

PermissionManager::Backend PermissionManager::Backend::system()
{
    return Backend{
        &Permissions::isAccessibilityTrusted,
        &Permissions::requestAccessibility,
        &Permissions::hasScreenCaptureAccess,
        [] { Permissions::requestScreenCaptureAccess(); },
        &Permissions::openAccessibilitySettings,
        &Permissions::openScreenRecordingSettings,
        &Permissions::openPrivacySettings,
    };
}

PermissionManager& PermissionManager::shared()
{
    static QPointer<PermissionManager> instance;
    if (!instance)
        instance = new PermissionManager(Backend::system(), QCoreApplication::instance());
    return *instance;
}

PermissionManager::PermissionManager(Backend backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    checkPermissions();
}

void PermissionManager::setAccessibilityGranted(bool granted)
{
    if (granted == m_accessibilityGranted)
        return;
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void PermissionManager::setScreenRecordingGranted(bool granted)
{
    if (granted == m_screenRecordingGranted)
        return;
    m_screenRecordingGranted = granted;
    Q_EMIT screenRecordingGrantedChanged(granted);
}

void PermissionManager::checkPermissions()
{
    setAccessibilityGranted(m_backend.isAccessibilityTrusted());
    setScreenRecordingGranted(m_backend.hasScreenCaptureAccess());
}

void PermissionManager::requestAccessibility()
{
    if (m_backend.requestAccessibility())
        setAccessibilityGranted(true);
    else
        openAccessibilitySettings();
}

void PermissionManager::requestScreenRecording()
{
    if (m_backend.hasScreenCaptureAccess()) {
        setScreenRecordingGranted(true);
        return;
    }
    m_backend.requestScreenCaptureAccess();
    openScreenRecordingSettings();
}

void PermissionManager::openAccessibilitySettings()
{
    openPane(m_backend.openAccessibilityPane);
}

void PermissionManager::openScreenRecordingSettings()
{
    openPane(m_backend.openScreenRecordingPane);
}

void PermissionManager::openPane(const std::function<bool()>& pane)
{
    if (pane())
        return;
    m_backend.openPrivacyPane();
}

} // namespace pastrelo
