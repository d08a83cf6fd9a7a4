#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pastrelo {

class DesktopEntryIndex;

// An application with a window on screen, as far as the X server tells.
struct RunningApplication {
    qint64 processIdentifier = 0;  // _NET_WM_PID; 0 when the window does not say
    std::uint32_t window = 0;      // the top-level window it was seen through
    QString localizedName;         // desktop entry's Name, or the WM_CLASS class; may be empty
    QString bundleIdentifier;      // desktop-entry id, or the WM_CLASS class; may be empty
    QString windowClassInstance;   // WM_CLASS, first part
    QString windowClassName;       // WM_CLASS, second part

    bool operator==(const RunningApplication&) const = default;
};

// The running applications of the desktop, through EWMH on Qt's X11 connection. Derive from
// it to fake the desktop in tests. Off X11 (offscreen) it knows no application. Main thread only.
class Workspace {
public:
    static Workspace& shared();

    Workspace();
    virtual ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The application of _NET_ACTIVE_WINDOW; nullopt without a window manager, without an active window, or when it is this process.
    virtual std::optional<RunningApplication> frontmostApplication();
    // Asks the window manager to activate the application's window (or, when that window is gone, its newest other one);
    // the window asked for, none when there is no such window or no X11.
    virtual std::optional<std::uint32_t> activate(const RunningApplication& application);
    // The window of _NET_ACTIVE_WINDOW, this process's own included; none without one.
    virtual std::optional<std::uint32_t> activeWindow();

    // Describes one window, this process's own included; nullopt when it is not a window.
    std::optional<RunningApplication> applicationForWindow(std::uint32_t window);

private:
    std::optional<RunningApplication> describe(std::uint32_t window, bool* ownProcess);

    std::unique_ptr<DesktopEntryIndex> m_desktopEntries;
};

} // namespace pastrelo
