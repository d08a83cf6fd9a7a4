#include "SettingsRepository.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

namespace pastrelo {

SettingsRepository& SettingsRepository::shared()
{
    static SettingsRepository instance;
    return instance;
}

QString SettingsRepository::key() { return QStringLiteral("Pastrelo.AppSettings"); }

QString SettingsRepository::legacyKey() { return QStringLiteral("Jotwheel.AppSettings"); }

QString SettingsRepository::savedNotification() { return QStringLiteral("Pastrelo.settingsSaved"); }

AppSettings SettingsRepository::load() const
{
    // Looked up at each call: tests point the standard defaults at other files.
    const UserDefaults& defaults = UserDefaults::standard();
    // The legacy key counts only when the current key holds no data at all: damaged current
    // data means defaults, not a silent return to an old record.
    std::optional<QByteArray> data = defaults.data(key());
    if (!data)
        data = defaults.data(legacyKey());
    if (!data)
        return AppSettings();

    if (!m_hasLast || m_lastBytes != *data) {
        m_lastDecoded = AppSettings::decode(*data);
        m_lastBytes = *data;
        m_hasLast = true;
    }
    return m_lastDecoded.value_or(AppSettings());
}

void SettingsRepository::save(const AppSettings& settings)
{
    const std::optional<QByteArray> data = settings.encode();
    if (!data)
        return;
    // Posted even when the file write failed: the defaults hold the new record in memory.
    UserDefaults::standard().setData(key(), *data);
    NotificationCenter::defaultCenter().post(savedNotification());
}

} // namespace pastrelo
