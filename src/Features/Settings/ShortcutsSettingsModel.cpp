#include "ShortcutsSettingsModel.h"

#include "Core/Hotkeys/GlobalHotkeyManager.h"

namespace pastrelo {

ShortcutsSettingsModel::Services ShortcutsSettingsModel::Services::system()
{
    return Services{[] { GlobalHotkeyManager::shared().rebind(); }, systemRefusedHotkeys(),
                    systemWatchRefusedHotkeys()};
}

ShortcutsSettingsModel::ShortcutsSettingsModel(QObject* parent)
    : ShortcutsSettingsModel(Services::system(), parent)
{
}

ShortcutsSettingsModel::ShortcutsSettingsModel(Services services, QObject* parent)
    : SettingsPaneModel(parent)
    , m_services(std::move(services))
{
    showRefusedShortcuts(m_services.refusedHotkeys, m_services.watchRefusedHotkeys);
}

bool ShortcutsSettingsModel::quickClipboardShortcutRefused() const
{
    return isShortcutRefused(GlobalHotkeyManager::quickClipboardID);
}

bool ShortcutsSettingsModel::screenCaptureShortcutRefused() const
{
    return isShortcutRefused(GlobalHotkeyManager::screenCaptureID);
}

bool ShortcutsSettingsModel::screenCaptureImageOnlyShortcutRefused() const
{
    return isShortcutRefused(GlobalHotkeyManager::screenCaptureImageOnlyID);
}

void ShortcutsSettingsModel::recordQuickClipboardShortcut(quint32 keyCode, quint32 modifiers,
                                                          const QString& displayString)
{
    recordShortcut(&AppSettings::quickClipboardShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys, m_services.refusedHotkeys);
}

void ShortcutsSettingsModel::recordScreenCaptureShortcut(quint32 keyCode, quint32 modifiers,
                                                         const QString& displayString)
{
    recordShortcut(&AppSettings::screenCaptureShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys, m_services.refusedHotkeys);
}

void ShortcutsSettingsModel::recordScreenCaptureImageOnlyShortcut(quint32 keyCode, quint32 modifiers,
                                                                  const QString& displayString)
{
    recordShortcut(&AppSettings::screenCaptureImageOnlyShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys, m_services.refusedHotkeys);
}

} // namespace pastrelo
