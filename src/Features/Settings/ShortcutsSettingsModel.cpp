#include "ShortcutsSettingsModel.h"

#include "Core/Hotkeys/GlobalHotkeyManager.h"

namespace pastrelo {

ShortcutsSettingsModel::Services ShortcutsSettingsModel::Services::system()
{
    return Services{[] { GlobalHotkeyManager::shared().rebind(); }};
}

ShortcutsSettingsModel::ShortcutsSettingsModel(QObject* parent)
    : ShortcutsSettingsModel(Services::system(), parent)
{
}

ShortcutsSettingsModel::ShortcutsSettingsModel(Services services, QObject* parent)
    : SettingsPaneModel(parent)
    , m_services(std::move(services))
{
}

void ShortcutsSettingsModel::recordQuickClipboardShortcut(quint32 keyCode, quint32 modifiers,
                                                          const QString& displayString)
{
    recordShortcut(&AppSettings::quickClipboardShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys);
}

void ShortcutsSettingsModel::recordScreenCaptureShortcut(quint32 keyCode, quint32 modifiers,
                                                         const QString& displayString)
{
    recordShortcut(&AppSettings::screenCaptureShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys);
}

void ShortcutsSettingsModel::recordScreenCaptureImageOnlyShortcut(quint32 keyCode, quint32 modifiers,
                                                                  const QString& displayString)
{
    recordShortcut(&AppSettings::screenCaptureImageOnlyShortcut, AppShortcut{keyCode, modifiers, displayString},
                   m_services.rebindHotkeys);
}

} // namespace pastrelo
