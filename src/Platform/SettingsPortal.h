#pragma once

#include <QString>
#include <QVariant>

namespace pastrelo::SettingsPortal {

// The freedesktop settings portal, where the desktop publishes its appearance preferences.
inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");

// Read wraps the value in one more variant than ReadOne, depending on the portal's version.
QVariant unwrap(QVariant value);

// Whether a session bus can be reached without libdbus autolaunching one that outlives us.
bool sessionBusReachable();

} // namespace pastrelo::SettingsPortal
