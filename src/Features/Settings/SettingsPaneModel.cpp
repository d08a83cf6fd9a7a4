#include "SettingsPaneModel.h"

#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Repositories/SettingsRepository.h"

#include <QTimer>

namespace pastrelo {

SettingsPaneModel::SettingsPaneModel(QObject* parent)
    : QObject(parent)
    , m_settings(SettingsRepository::shared().load())
{
}

void SettingsPaneModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closedChanged();
}

void SettingsPaneModel::save()
{
    if (!m_closed)
        SettingsRepository::shared().save(m_settings);
}

void SettingsPaneModel::commit()
{
    save();
    Q_EMIT settingsChanged();
}

namespace {

struct ShortcutField {
    AppShortcut AppSettings::*field;
    std::uint32_t hotkeyID;
};
constexpr ShortcutField shortcutFields[] = {
    {&AppSettings::quickClipboardShortcut, GlobalHotkeyManager::quickClipboardID},
    {&AppSettings::screenCaptureShortcut, GlobalHotkeyManager::screenCaptureID},
    {&AppSettings::screenCaptureImageOnlyShortcut, GlobalHotkeyManager::screenCaptureImageOnlyID},
};

} // namespace

void SettingsPaneModel::recordShortcut(AppShortcut AppSettings::*field, const AppShortcut& shortcut,
                                       const std::function<void()>& rebindHotkeys, const RefusedHotkeys& refused)
{
    if (m_closed)
        return;
    for (const ShortcutField& other : shortcutFields) {
        const AppShortcut& taken = m_settings.*(other.field);
        if (other.field == field || taken.keyCode != shortcut.keyCode || taken.modifiers != shortcut.modifiers)
            continue;
        // Two shortcuts on one combination: the second would silently never fire.
        m_shortcutClash = QStringLiteral("%1 is already the shortcut for %2. Choose another combination.")
                              .arg(shortcut.text(), GlobalHotkeyManager::shortcutName(other.hotkeyID));
        updateShortcutProblem();
        return;
    }
    m_shortcutClash.clear();
    m_settings.*field = shortcut;
    commit();
    if (rebindHotkeys)
        rebindHotkeys();
    showRefusedShortcuts(refused);
}

SettingsPaneModel::RefusedHotkeys SettingsPaneModel::systemRefusedHotkeys()
{
    return [] { return GlobalHotkeyManager::shared().refusedIDs(); };
}

SettingsPaneModel::WatchRefusedHotkeys SettingsPaneModel::systemWatchRefusedHotkeys()
{
    return [](QObject* context, std::function<void()> changed) {
        QObject::connect(&GlobalHotkeyManager::shared(), &GlobalHotkeyManager::refusedChanged, context,
                         std::move(changed));
    };
}

void SettingsPaneModel::showRefusedShortcuts(const RefusedHotkeys& refused, const WatchRefusedHotkeys& watch)
{
    if (watch)
        watch(this, [this, refused] {
            if (!m_closed)
                showRefusedShortcuts(refused);
        });
    const QList<std::uint32_t> ids = refused ? refused() : QList<std::uint32_t>{};
    const bool flagsChanged = ids != m_refusedShortcuts;
    m_refusedShortcuts = ids;
    updateShortcutProblem();
    if (flagsChanged)
        Q_EMIT settingsChanged();
}

void SettingsPaneModel::forgetShortcutClash()
{
    if (m_shortcutClash.isEmpty())
        return;
    m_shortcutClash.clear();
    updateShortcutProblem();
}

void SettingsPaneModel::updateShortcutProblem()
{
    QStringList lines;
    if (!m_shortcutClash.isEmpty())
        lines.append(m_shortcutClash);
    for (const ShortcutField& entry : shortcutFields) {
        if (m_refusedShortcuts.contains(entry.hotkeyID))
            lines.append(QStringLiteral("%1 (%2) is used by another program and does nothing here. Record another "
                                        "combination.")
                             .arg((m_settings.*(entry.field)).text(), GlobalHotkeyManager::shortcutName(entry.hotkeyID)));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (text == m_shortcutProblem)
        return;
    m_shortcutProblem = text;
    Q_EMIT shortcutProblemChanged();
}

void SettingsPaneModel::later(std::function<void()> step)
{
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (!m_closed)
            step();
    });
}

} // namespace pastrelo
