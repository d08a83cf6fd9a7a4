#include "PasteEnvironment.h"

#include "Core/Security/PrivacyManager.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/Permissions.h"
#include "Platform/QtPasteboard.h"
#include "Repositories/SettingsRepository.h"
#include "Scheduler.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace pastrelo {
namespace {

bool isThisProcess(const RunningApplication& application)
{
    if (application.processIdentifier != 0 && application.processIdentifier == QCoreApplication::applicationPid())
        return true;
    // Windows that do not tell their process are known by their desktop entry only.
    const QString ownId = QGuiApplication::desktopFileName();
    return !ownId.isEmpty() && application.bundleIdentifier == ownId;
}

} // namespace

PasteEnvironment PasteEnvironment::system()
{
    PasteEnvironment environment;
    environment.pasteboard = &QtPasteboard::shared();
    environment.keyboard = &KeyboardEvents::shared();
    environment.workspace = &Workspace::shared();
    environment.privacy = &PrivacyManager::shared();
    environment.scheduler = &Scheduler::system();
    environment.loadSettings = [] { return SettingsRepository::shared().load(); };
    environment.isTrusted = &Permissions::isAccessibilityTrusted;
    environment.containsSensitiveContent = [](const QString& text, const std::optional<QString>& sourceBundleId) {
        return PrivacyManager::shared().containsSensitiveContent(text, sourceBundleId);
    };
    environment.isThisApplication = &isThisProcess;
    // The window manager gives the focus to the window below once the panel is withdrawn;
    // there is nothing further to hide.
    environment.hideApplication = [] {};
    environment.runAlert = &runPermissionAlert;
    // closeMainWindow and previousApp belong to the application delegate.
    return environment;
}

} // namespace pastrelo
