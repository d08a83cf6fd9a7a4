#pragma once

#include <QByteArray>
#include <QList>

class QWindow;

namespace pastrelo::WindowStates {

// EWMH window states (_NET_WM_STATE_*) that a window keeps across hiding and showing. Window
// managers drop a window's states when it is withdrawn, so wanted states are written again
// before every mapping; while the window is shown a change is asked of the window manager.
// Does nothing off X11.
void setState(QWindow* window, const QByteArray& stateAtomName, bool enabled);

// On every workspace: _NET_WM_STATE_STICKY plus _NET_WM_DESKTOP = all, since some window
// managers (openbox among them) know only the second.
void setOnAllWorkspaces(QWindow* window, bool enabled);

// The states the window currently has on the server (tests, diagnostics).
QList<QByteArray> currentStates(const QWindow* window);

// Raises and focuses the window even when another application is in front: the request is
// made as a pager would, which window managers grant without focus-stealing checks.
void activateIgnoringOtherApps(QWindow* window);

} // namespace pastrelo::WindowStates
