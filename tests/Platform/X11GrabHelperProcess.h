#pragma once

#include <QProcess>
#include <QString>

namespace pastrelo::test {

// Runs X11GrabHelper (another X client holding a key grab) for as long as the object lives.
class X11GrabHelperProcess {
public:
    X11GrabHelperProcess() = default;
    ~X11GrabHelperProcess();
    X11GrabHelperProcess(const X11GrabHelperProcess&) = delete;
    X11GrabHelperProcess& operator=(const X11GrabHelperProcess&) = delete;

    // Starts the helper for a keysym name ("v") and modifier letters ("ca": Control+Alt;
    // w is Super, s is Shift); returns its first line, "grabbed" or "busy", or "" on failure.
    QString start(const QString& keysym, const QString& modifiers);
    // Presses the helper has received so far (runs the event loop briefly to read them).
    int pressCount();
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace pastrelo::test
