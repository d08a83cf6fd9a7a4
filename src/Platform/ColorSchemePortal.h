#pragma once

#include "SettingsPortal.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace pastrelo {

// The desktop's light or dark preference, as the freedesktop settings portal gives it
// (org.freedesktop.appearance color-scheme), read once without blocking and then watched.
class ColorSchemePortal : public QObject {
    Q_OBJECT
public:
    // The portal's own values: 0 no preference, 1 dark, 2 light.
    enum class Preference { none = 0, dark = 1, light = 2 };

    static inline const QString serviceName = SettingsPortal::serviceName;
    static inline const QString objectPath = SettingsPortal::objectPath;
    static inline const QString interfaceName = SettingsPortal::interfaceName;
    static inline const QString appearanceNamespace = SettingsPortal::appearanceNamespace;
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");

    // The session's portal; without a session bus it never answers.
    static ColorSchemePortal& shared();

    // Reads from the given bus and service (tests run a portal of their own).
    ColorSchemePortal(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    // What the portal said last; nullopt before its first answer and when there is no portal.
    std::optional<Preference> preference() const { return m_preference; }
    // True once the first read has ended, answered or not.
    bool hasSettled() const { return m_settled; }

Q_SIGNALS:
    void preferenceChanged();
    void settled();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    ColorSchemePortal();
    void readInitialValue();
    void apply(const QVariant& value);

    QDBusConnection m_bus;
    QString m_service;
    std::optional<Preference> m_preference;
    bool m_settled = false;
};

} // namespace pastrelo
