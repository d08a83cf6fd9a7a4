#pragma once

#include <QJsonArray>
#include <QProcess>

namespace pastrelo::test {

// The AT-SPI bus of the test display's session, for as long as the test runs.
class AccessibilityBus {
public:
    AccessibilityBus();
    // The launcher's bus daemon and the registry it starts would outlive it: they go first.
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isRunning() const { return m_running; }

private:
    QProcess m_launcher;
    bool m_running = false;
};

// The buttons assistive technology sees in a program (python3-pyatspi, as a screen reader
// would): each as {name, description, selected}.
QJsonArray accessibleButtons(qint64 pid);

} // namespace pastrelo::test
