#include "MotionPreference.h"

#include "SettingsPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace pastrelo::MotionPreference {
namespace {

std::optional<QVariant> readSetting(QDBusConnection& bus, const QString& nameSpace, const QString& key, int timeoutMs)
{
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(SettingsPortal::serviceName, SettingsPortal::objectPath, SettingsPortal::interfaceName, method);
        call << nameSpace << key;
        const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return SettingsPortal::unwrap(reply.arguments().constFirst());
        // An older portal has no ReadOne; any other error (no such key) ends the search.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> fromReducedMotion(const QVariant& value)
{
    bool ok = false;
    const uint level = value.toUInt(&ok);
    if (!ok || (value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::Int))
        return std::nullopt;
    return level == 1; // unknown levels count as no preference
}

std::optional<bool> fromEnableAnimations(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return !value.toBool();
}

bool prefersReducedMotion(std::chrono::milliseconds timeout)
{
    if (!SettingsPortal::sessionBusReachable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Never start a portal only to ask this.
    if (!bus.interface()->isServiceRegistered(SettingsPortal::serviceName).value())
        return false;
    const int timeoutMs = static_cast<int>(timeout.count());
    if (const auto value = readSetting(bus, SettingsPortal::appearanceNamespace, QStringLiteral("reduced-motion"), timeoutMs)) {
        if (const auto reduce = fromReducedMotion(*value))
            return *reduce;
    }
    if (const auto value = readSetting(bus, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), timeoutMs)) {
        if (const auto reduce = fromEnableAnimations(*value))
            return *reduce;
    }
    return false;
}

} // namespace pastrelo::MotionPreference
