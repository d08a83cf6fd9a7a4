#include "SettingsRepository.h"

#include "Platform/UserDefaults.h"

namespace pastrelo {

SettingsRepository& SettingsRepository::shared()
{
    static SettingsRepository instance;
    return instance;
}

QString SettingsRepository::key() { return QStringLiteral("Pastrelo.AppSettings"); }

QString SettingsRepository::legacyKey() { return QStringLiteral("Jotwheel.AppSettings"); }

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
    UserDefaults::standard().setData(key(), *data);
}

} // namespace pastrelo
