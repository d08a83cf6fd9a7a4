#include "ProgramHarness.h"

#include "Platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace pastrelo::test {

ProgramHarness::ProgramHarness()
    : m_root(makeTempDir(QStringLiteral("program")))
{
    for (const QString& dir : {configHome(), dataHome(), m_root + QStringLiteral("/cache")})
        QDir().mkpath(dir);
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ProgramHarness::~ProgramHarness()
{
    // Asked to quit first: killed in the middle of a paste, the program would leave Ctrl+V held
    // down on the display, auto-repeating into every test after this one.
    if (isRunning() && terminate() < 0 && isRunning()) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

QProcessEnvironment ProgramHarness::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("PASTRELO_TEST_INTROSPECT"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& name : unsetVariables)
        env.remove(name);
    const QStringList extra = m_extraEnvironment.keys();
    for (const QString& name : extra)
        env.insert(name, m_extraEnvironment.value(name));
    return env;
}

bool ProgramHarness::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    m_process->setProgram(QStringLiteral(PASTRELO_PROGRAM));
    m_process->start();
    if (!m_process->waitForStarted(5000))
        return false;
    return waitUntil([this] { return !request("state").isEmpty() || !isRunning(); }, std::chrono::seconds(10))
        && isRunning();
}

qint64 ProgramHarness::pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool ProgramHarness::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray ProgramHarness::request(const QByteArray& line) const
{
    const SingleInstance client(runtimeDir() + QStringLiteral("/Pastrelo"));
    return client.send(line, std::chrono::milliseconds(1500)).value_or(QByteArray());
}

QJsonObject ProgramHarness::state() const
{
    return QJsonDocument::fromJson(request("state")).object();
}

bool ProgramHarness::waitForState(const std::function<bool(const QJsonObject&)>& predicate,
                                  std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return predicate(state()); }, timeout);
}

bool ProgramHarness::putAwayWithHotKey()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!waitForState(panelVisible, std::chrono::seconds(2)))
            return true;
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
        if (waitForState([](const QJsonObject& s) { return !panelVisible(s); }, std::chrono::seconds(4)))
            return true;
        std::fprintf(stderr, "the hot key left the panel shown: %s\n",
                     QJsonDocument(panelOf(state())).toJson(QJsonDocument::Compact).constData());
    }
    return false;
}

int ProgramHarness::launchAgain(QByteArray* output) const
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProgram(QStringLiteral(PASTRELO_PROGRAM));
    second.start();
    if (!second.waitForStarted(5000))
        return -1;
    if (!waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(10))) {
        second.kill();
        second.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = second.readAllStandardOutput() + second.readAllStandardError();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

int ProgramHarness::terminate()
{
    if (!isRunning())
        return -1;
    ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
    if (!waitUntil([this] { return m_process->state() == QProcess::NotRunning; }, std::chrono::seconds(10)))
        return -1;
    collect();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void ProgramHarness::collect()
{
    if (!m_process)
        return;
    m_stdout += m_process->readAllStandardOutput();
    m_stderr += m_process->readAllStandardError();
}

QByteArray ProgramHarness::standardOutput()
{
    collect();
    return m_stdout;
}

QByteArray ProgramHarness::standardError()
{
    collect();
    return m_stderr;
}

QString commandOutput(const QString& program, const QStringList& arguments)
{
    QByteArray out;
    runProcess(program, arguments, &out);
    return QString::fromUtf8(out);
}

QRect xwininfoGeometry(quint64 windowId)
{
    const QString info = commandOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(windowId)});
    const auto number = [&](const QString& label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return {number(QStringLiteral("Absolute upper-left X")), number(QStringLiteral("Absolute upper-left Y")),
            number(QStringLiteral("Width")), number(QStringLiteral("Height"))};
}

int xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments);
}

void moveMouse(QPoint point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void clickAt(QPoint point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void dragMouse(QPoint from, QPoint to, int steps)
{
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    for (int step = 1; step <= steps; ++step) {
        QTest::qWait(30);
        moveMouse(from + (to - from) * step / steps);
    }
    QTest::qWait(30);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QRect rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

QJsonObject panelOf(const QJsonObject& state)
{
    return state.value(QStringLiteral("panel")).toObject();
}

bool panelVisible(const QJsonObject& state)
{
    return panelOf(state).value(QStringLiteral("visible")).toBool();
}

bool panelShownAndActive(const QJsonObject& state)
{
    return panelVisible(state) && panelOf(state).value(QStringLiteral("active")).toBool();
}

QJsonObject panelNamedItems(const QJsonObject& state)
{
    return panelOf(state).value(QStringLiteral("items")).toObject();
}

QString saveScreenArtifact(const QRect& area, const QString& fileName)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = artifactPath(fileName);
    return shot.save(path, "PNG") ? path : QString();
}

} // namespace pastrelo::test
