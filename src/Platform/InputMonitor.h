#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QSocketNotifier;

namespace pastrelo {

// Event monitors. A global mouse-down monitor sees left and right button presses anywhere on
// the desktop (XInput2 raw button events on the root window, read on a connection of its own,
// so no grab is taken and other applications still get their clicks). A local key-down monitor
// sees the key presses of this program's own windows before they are delivered and may keep
// them. Handlers run on the main thread. Main thread only.
class InputMonitor : public QObject {
    Q_OBJECT
public:
    enum class MouseButton { left, right };
    using Token = std::uint64_t; // 0: no monitor
    using MouseHandler = std::function<void(MouseButton)>;
    // True keeps the event from its window.
    using KeyHandler = std::function<bool(const QKeyEvent&)>;

    static InputMonitor& shared();

    explicit InputMonitor(QObject* parent = nullptr);
    ~InputMonitor() override;

    // 0 when global events cannot be watched here (not on X11, no XInput 2.2).
    Token addGlobalMouseDownMonitor(MouseHandler handler);
    Token addLocalKeyDownMonitor(KeyHandler handler);
    void removeMonitor(Token token);

    std::size_t globalMonitorCount() const { return m_mouseMonitors.size(); }
    std::size_t localMonitorCount() const { return m_keyMonitors.size(); }

    // Hands one mouse-down to the global monitors, as the X connection does for each press.
    void deliverGlobalMouseDown(MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool openConnection();
    void closeConnection();
    void readEvents();

    struct MouseMonitor {
        Token token;
        MouseHandler handler;
    };
    struct KeyMonitor {
        Token token;
        KeyHandler handler;
    };
    std::vector<MouseMonitor> m_mouseMonitors;
    std::vector<KeyMonitor> m_keyMonitors;
    Token m_nextToken = 1;
    bool m_filterInstalled = false;

    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace pastrelo
