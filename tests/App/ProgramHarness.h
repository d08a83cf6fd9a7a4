#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace pastrelo::test {

// The real program started as a child with private XDG folders and its test requests
// switched on, so the test can ask it for its state over its instance socket.
class ProgramHarness {
public:
    ProgramHarness();
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    QString configHome() const { return m_root + QStringLiteral("/config"); }
    QString dataHome() const { return m_root + QStringLiteral("/data"); }
    QString cacheHome() const { return m_root + QStringLiteral("/cache"); }
    QString runtimeDir() const { return m_runtime.path(); }
    QProcessEnvironment environment() const;
    // Variables the program is started without (besides those the harness sets itself).
    QStringList unsetVariables;
    // An extra variable for the program's environment, set before start().
    void setEnvironmentVariable(const QString& name, const QString& value) { m_extraEnvironment.insert(name, value); }

    // Starts the program and waits until it answers; false when it does not come up.
    bool start();
    qint64 pid() const;
    bool isRunning() const;

    // One request over the socket; empty when there is no answer.
    QByteArray request(const QByteArray& line) const;
    QJsonObject state() const;
    // Waits until the predicate holds for the program's state.
    bool waitForState(const std::function<bool(const QJsonObject&)>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(8)) const;

    // Puts the panel of a start away with the global hot key. A press that lands while the panel
    // is mapped but not in front brings it forward instead (as it should): then it presses again.
    bool putAwayWithHotKey();

    // Another launch with the same folders; its exit code (-1 when it did not end in time).
    int launchAgain(QByteArray* output = nullptr) const;

    // SIGTERM, then waits for the end; the exit code, -1 when it did not end normally.
    int terminate();
    QByteArray standardOutput();
    QByteArray standardError();

private:
    void collect();

    QString m_root;
    QProcessEnvironment m_extraEnvironment;
    // A local socket's path is limited to 107 bytes: the runtime folder gets a short one.
    QTemporaryDir m_runtime{QStringLiteral("/tmp/pastrelo-run-XXXXXX")};
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// Runs a program and returns what it printed (never a shell).
QString commandOutput(const QString& program, const QStringList& arguments);

// The window geometry the X server reports for a window id: absolute x, y, width, height.
QRect xwininfoGeometry(quint64 windowId);

// The pointer on the test display, moved and pressed as a person would (xdotool).
int xdotool(const QStringList& arguments);
void moveMouse(QPoint point);
void clickAt(QPoint point);
// Presses at from, moves there in steps and releases at to.
void dragMouse(QPoint from, QPoint to, int steps = 5);

// Pieces of the program's state: a rectangle written [x, y, width, height], the panel's part.
QRect rectOf(const QJsonValue& value);
QJsonObject panelOf(const QJsonObject& state);
bool panelVisible(const QJsonObject& state);
bool panelShownAndActive(const QJsonObject& state);
// The panel's named items and where they are on the screen.
QJsonObject panelNamedItems(const QJsonObject& state);

// What the screen shows in an area, saved in the build's artifacts folder; the path, or empty.
QString saveScreenArtifact(const QRect& area, const QString& fileName);

} // namespace pastrelo::test
