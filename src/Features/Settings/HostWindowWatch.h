#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace pastrelo {

// Follows the window a settings control is shown in: `changed` runs whenever another window is
// set, and whenever that window is shown, hidden, or gains or loses the focus. Main thread only.
class HostWindowWatch {
public:
    HostWindowWatch(QObject* context, std::function<void()> changed)
        : m_context(context)
        , m_changed(std::move(changed))
    {
    }
    ~HostWindowWatch() { disconnectAll(); }
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

    QWindow* window() const { return m_window; }
    bool isShown() const { return m_window && m_window->isVisible(); }
    bool isActive() const { return isShown() && m_window->isActive(); }

    // False, and nothing runs, when it is the window already followed.
    bool set(QWindow* window)
    {
        if (window == m_window)
            return false;
        disconnectAll();
        m_window = window;
        if (window) {
            m_connections << QObject::connect(window, &QWindow::visibleChanged, m_context, [this] { m_changed(); });
            m_connections << QObject::connect(window, &QWindow::activeChanged, m_context, [this] { m_changed(); });
        }
        m_changed();
        return true;
    }

private:
    void disconnectAll()
    {
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
    }

    QObject* m_context;
    std::function<void()> m_changed;
    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace pastrelo
