#pragma once

#include <QMetaObject>
#include <QObject>

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace pastrelo {

class HotKeyCenter;

// The three global shortcuts of the settings as system-wide hot keys. Each press becomes a
// named notification posted on a later turn of the event loop:
//   id 1 quickClipboardShortcut          -> "com.pastrelo.hotkeyFired"
//   id 2 screenCaptureShortcut           -> "com.pastrelo.captureHotkeyFired"
//   id 3 screenCaptureImageOnlyShortcut  -> "com.pastrelo.captureImageOnlyHotkeyFired"
// A combination that cannot be registered prints a warning, is reported as refused, and stays
// dead until rebind(); the others are unaffected. The user is told once for each refused
// combination of each shortcut: a shortcut that does nothing must not look as if it worked.
// Main thread only.
class GlobalHotkeyManager : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint32_t quickClipboardID = 1;
    static constexpr std::uint32_t screenCaptureID = 2;
    static constexpr std::uint32_t screenCaptureImageOnlyID = 3;

    // On the shared hot-key center; owned by the application object.
    static GlobalHotkeyManager& shared();

    explicit GlobalHotkeyManager(HotKeyCenter& center, QObject* parent = nullptr);
    ~GlobalHotkeyManager() override;

    // Reads the shortcuts from the settings at this moment and registers them.
    // ("register" itself is a reserved word in C++.)
    void registerHotkeys();
    // Removes every registration and the press handler; harmless when there is none.
    void unregister();
    // After a shortcut was saved: unregister(), then registerHotkeys().
    void rebind();

    std::size_t registeredCount() const { return m_hotKeyRefs.size(); }
    // The shortcuts whose last registration was refused (another program, or another of ours,
    // holds the combination; or the keyboard has no such key).
    QList<std::uint32_t> refusedIDs() const { return {m_refused.begin(), m_refused.end()}; }
    // The shortcut's name as the Shortcuts pane shows it ("Quick Clipboard").
    static QString shortcutName(std::uint32_t id);

    // While a shortcut is being recorded its keys must reach the settings window, so the grabs
    // are released. Registering meanwhile waits for the last resume(), which registers from the
    // settings saved by then; unregistering meanwhile cancels that. Calls nest.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspensions > 0; }

Q_SIGNALS:
    // After every registration round (and a refused grab after a layout change).
    void refusedChanged();

private:
    void registerHotKey(std::uint32_t id, const QString& text, std::uint32_t keyCode, std::uint32_t modifiers);
    void refuse(std::uint32_t id, const QString& text, std::uint32_t keyCode, std::uint32_t modifiers, int status);
    void installEventHandler();
    void handleHotKeyEvent(std::uint32_t id);

    HotKeyCenter& m_center;
    std::map<std::uint32_t, std::uint64_t> m_hotKeyRefs; // id -> HotKeyCenter handle
    QMetaObject::Connection m_eventHandler;
    int m_suspensions = 0;
    bool m_registerOnResume = false;
    std::set<std::uint32_t> m_refused;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> m_combinations; // id -> key, modifiers
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> m_told; // id, key, modifiers
};

} // namespace pastrelo
