#include "ColorSchemePortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pastrelo {
ColorSchemePortal& ColorSchemePortal::shared()
{
    static ColorSchemePortal* portal = new ColorSchemePortal(); // lives as long as the process
    return *portal;
}

ColorSchemePortal::ColorSchemePortal()
    : ColorSchemePortal(SettingsPortal::sessionBusReachable() ? QDBusConnection::sessionBus()
                                              : QDBusConnection(QStringLiteral("pastrelo-no-bus")),
                        serviceName)
{
}

ColorSchemePortal::ColorSchemePortal(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    m_bus.connect(m_service, objectPath, interfaceName, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readInitialValue();
}

void ColorSchemePortal::readInitialValue()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath, interfaceName, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Asynchronous: a portal that is slow to start must not hold up the panel.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusMessage reply = finished->reply();
        finished->deleteLater();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(reply.arguments().constFirst());
        m_settled = true;
        Q_EMIT settled();
    });
}

void ColorSchemePortal::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey)
        apply(value.variant());
}

void ColorSchemePortal::apply(const QVariant& value)
{
    bool ok = false;
    const uint raw = SettingsPortal::unwrap(value).toUInt(&ok);
    std::optional<Preference> preference;
    if (ok && raw <= 2)
        preference = static_cast<Preference>(raw);
    else
        preference = Preference::none; // an unknown value is no preference
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT preferenceChanged();
}

} // namespace pastrelo
