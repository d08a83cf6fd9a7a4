#include "SettingsPaneModel.h"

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

void SettingsPaneModel::recordShortcut(AppShortcut AppSettings::*field, const AppShortcut& shortcut,
                                       const std::function<void()>& rebindHotkeys)
{
    if (m_closed)
        return;
    m_settings.*field = shortcut;
    commit();
    if (rebindHotkeys)
        rebindHotkeys();
}

void SettingsPaneModel::later(std::function<void()> step)
{
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (!m_closed)
            step();
    });
}

} // namespace pastrelo
