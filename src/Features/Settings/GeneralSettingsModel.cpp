#include "GeneralSettingsModel.h"

#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Core/Permissions/PermissionManager.h"
#include "Core/System/LaunchAtLoginManager.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

namespace pastrelo {

GeneralSettingsModel::Services GeneralSettingsModel::Services::system()
{
    return Services{
        [] { return PermissionManager::shared().isAccessibilityGranted(); },
        [] { PermissionManager::shared().requestAccessibility(); },
        [](bool enabled) { return LaunchAtLoginManager::shared().setLaunchAtLogin(enabled); },
        [] { return LaunchAtLoginManager::shared().isEnabled(); },
        [] { GlobalHotkeyManager::shared().rebind(); },
        systemRefusedHotkeys(),
        systemWatchRefusedHotkeys(),
    };
}

GeneralSettingsModel::GeneralSettingsModel(QObject* parent)
    : GeneralSettingsModel(Services::system(), parent)
{
}

GeneralSettingsModel::GeneralSettingsModel(Services services, QObject* parent)
    : SettingsPaneModel(parent)
    , m_services(std::move(services))
    // A load of its own, made with the pane's: the switch's state is not part of the copy.
    , m_launchAtLogin(SettingsRepository::shared().load().launchAtLogin)
{
    showRefusedShortcuts(m_services.refusedHotkeys, m_services.watchRefusedHotkeys);
}

void GeneralSettingsModel::setEnableHistory(bool enabled)
{
    // The capture pipeline reads it afresh at every clipboard check.
    change(&AppSettings::enableHistory, enabled);
}

void GeneralSettingsModel::setAssistiveAutoInsert(bool enabled)
{
    if (isClosed())
        return;
    mutableSettings().assistiveAutoInsert = enabled;
    commit();
    // Stored whether or not the permission is granted later; turning it off never asks.
    if (enabled && m_services.isAccessibilityGranted && !m_services.isAccessibilityGranted()
        && m_services.requestAccessibility)
        m_services.requestAccessibility();
}

void GeneralSettingsModel::appeared()
{
    if (!isClosed() && m_services.isLaunchAtLoginEnabled)
        setLaunchAtLoginState(m_services.isLaunchAtLoginEnabled());
}

void GeneralSettingsModel::setLaunchAtLogin(bool enabled)
{
    if (!isClosed())
        setLaunchAtLoginState(enabled);
}

void GeneralSettingsModel::setLaunchAtLoginState(bool enabled)
{
    if (enabled == m_launchAtLogin)
        return;
    m_launchAtLogin = enabled;
    Q_EMIT launchAtLoginChanged();
    launchAtLoginStateChanged(enabled);
}

void GeneralSettingsModel::launchAtLoginStateChanged(bool enabled)
{
    const bool applied = m_services.setLaunchAtLogin && m_services.setLaunchAtLogin(enabled);
    if (applied) {
        // Also when the item now waits for the user's approval: the switch stays as chosen.
        mutableSettings().launchAtLogin = enabled;
        commit();
        return;
    }
    // The manager has logged the failure; the switch keeps the user's choice until the login
    // item's real state is read back on the next turn.
    later([this] { rereadLaunchAtLogin(); });
}

void GeneralSettingsModel::rereadLaunchAtLogin()
{
    const bool enabled = m_services.isLaunchAtLoginEnabled && m_services.isLaunchAtLoginEnabled();
    const bool differs = enabled != m_launchAtLogin;
    m_launchAtLogin = enabled;
    mutableSettings().launchAtLogin = enabled;
    commit();
    if (differs) {
        Q_EMIT launchAtLoginChanged();
        launchAtLoginStateChanged(enabled);
    }
}

void GeneralSettingsModel::setQuickClipboardShortcut(const AppShortcut& shortcut)
{
    recordShortcut(&AppSettings::quickClipboardShortcut, shortcut, m_services.rebindHotkeys, m_services.refusedHotkeys);
}

void GeneralSettingsModel::recordQuickClipboardShortcut(quint32 keyCode, quint32 modifiers, const QString& displayString)
{
    setQuickClipboardShortcut(AppShortcut{keyCode, modifiers, displayString});
}

void GeneralSettingsModel::setShowInMenuBar(bool shown)
{
    change(&AppSettings::showInMenuBar, shown,
           [] { NotificationCenter::defaultCenter().post(Notifications::showInMenuBarChanged); });
}

QStringList GeneralSettingsModel::openingViewChoices()
{
    return {tr("Show clipboard history"), tr("Show search")};
}

QStringList GeneralSettingsModel::menuBarClickChoices()
{
    return {tr("Show recent clips"), tr("Open settings")};
}

QStringList GeneralSettingsModel::recentItemsChoices()
{
    return {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")};
}

} // namespace pastrelo
