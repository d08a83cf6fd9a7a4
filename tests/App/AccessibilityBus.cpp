#include "AccessibilityBus.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>

#include <csignal>

namespace pastrelo::test {
namespace {

QList<qint64> descendants(qint64 pid)
{
    QList<qint64> found;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return found;
    const QList<QByteArray> ids = children.readAll().split(' ');
    for (const QByteArray& id : ids) {
        if (const qint64 child = id.trimmed().toLongLong(); child > 0) {
            found.append(child);
            found.append(descendants(child));
        }
    }
    return found;
}

} // namespace

AccessibilityBus::AccessibilityBus()
{
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    m_launcher.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    m_launcher.setArguments({QStringLiteral("--launch-immediately")});
    m_launcher.start();
    m_running = m_launcher.waitForStarted(5000);
}

AccessibilityBus::~AccessibilityBus()
{
    if (!m_running)
        return;
    const QList<qint64> started = descendants(m_launcher.processId());
    for (auto it = started.rbegin(); it != started.rend(); ++it)
        ::kill(static_cast<pid_t>(*it), SIGTERM);
    m_launcher.terminate();
    if (!m_launcher.waitForFinished(3000))
        m_launcher.kill();
}

QJsonArray accessibleButtons(qint64 pid)
{
    QByteArray out;
    runProcess(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(PASTRELO_SOURCE_DIR "/tests/App/accessible_buttons.py"), QString::number(pid)}, &out);
    return QJsonDocument::fromJson(out).array();
}

} // namespace pastrelo::test
