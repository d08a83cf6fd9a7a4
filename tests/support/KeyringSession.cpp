#include "KeyringSession.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gio/gio.h>

#include <csignal>

#include <sys/prctl.h>

namespace pastrelo::test {
namespace {

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

const char* kService = "org.freedesktop.secrets";
const char* kServicePath = "/org/freedesktop/secrets";
const char* kServiceInterface = "org.freedesktop.Secret.Service";

using Bus = std::unique_ptr<GDBusConnection, ObjectUnref>;

// A connection of its own to the session's bus (whatever this process's own bus is).
Bus connectTo(const QString& address)
{
    GError* error = nullptr;
    Bus bus(g_dbus_connection_new_for_address_sync(
        address.toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    g_clear_error(&error);
    return bus;
}

Variant call(GDBusConnection* bus, const char* interface, const char* method, GVariant* arguments)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kService, kServicePath, interface, method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_clear_error(&error);
    return Variant(reply);
}

void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

KeyringSession::KeyringSession()
    : m_root(makeTempDir(QStringLiteral("keyring-session")))
{
    QDir().mkpath(m_root + QStringLiteral("/home/.local/share"));
    QDir().mkpath(m_root + QStringLiteral("/run"));
    QFile::setPermissions(m_root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_address = QStringLiteral("unix:path=") + m_root + QStringLiteral("/run/bus");

    m_environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"})
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/home/.local/share"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/run"));

    m_bus.setProcessEnvironment(m_environment);
    // The daemons end with the test, however it ends.
    m_bus.setChildProcessModifier(endWithParent);
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--nopidfile"), QStringLiteral("--address=") + m_address});
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
}

KeyringSession::~KeyringSession()
{
    stopKeyring();
    stop(m_bus);
}

bool KeyringSession::busUp() const
{
    return waitUntil([&] { return QFile::exists(m_root + QStringLiteral("/run/bus")); });
}

bool KeyringSession::startKeyring(bool unlock)
{
    stopKeyring();
    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(m_environment);
    m_keyring->setChildProcessModifier(endWithParent);
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlock)
        arguments << QStringLiteral("--unlock");
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_keyring->waitForStarted(5000))
        return false;
    if (unlock)
        m_keyring->write(password);
    m_keyring->closeWriteChannel();
    return waitUntil([&] { return nameHasOwner(); }, std::chrono::seconds(10));
}

void KeyringSession::stopKeyring()
{
    if (!m_keyring)
        return;
    stop(*m_keyring);
    m_keyring.reset();
    waitUntil([&] { return !nameHasOwner(); }, std::chrono::seconds(5));
}

bool KeyringSession::lock()
{
    const Bus bus = connectTo(m_address);
    if (!bus)
        return false;
    const Variant alias = call(bus.get(), kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"));
    if (!alias)
        return false;
    const gchar* collection = nullptr;
    g_variant_get(alias.get(), "(&o)", &collection);
    const gchar* objects[] = {collection};
    return call(bus.get(), kServiceInterface, "Lock", g_variant_new("(@ao)", g_variant_new_objv(objects, 1))) != nullptr;
}

bool KeyringSession::unlock()
{
    const Bus bus = connectTo(m_address);
    if (!bus)
        return false;
    const Variant alias = call(bus.get(), kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"));
    // The password travels in a "plain" session, which belongs to this connection.
    const Variant session = call(bus.get(), kServiceInterface, "OpenSession",
                                 g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!alias || !session)
        return false;
    const gchar* collection = nullptr;
    g_variant_get(alias.get(), "(&o)", &collection);
    GVariant* output = nullptr;
    const gchar* sessionPath = nullptr;
    g_variant_get(session.get(), "(v&o)", &output, &sessionPath);
    g_variant_unref(output);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), static_cast<gsize>(password.size()), 1),
        "text/plain");
    return call(bus.get(), "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", collection, secret))
        != nullptr;
}

bool KeyringSession::nameHasOwner() const
{
    QByteArray out;
    runProcess(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")},
               &out);
    return out.contains("boolean true");
}

void KeyringSession::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace pastrelo::test
