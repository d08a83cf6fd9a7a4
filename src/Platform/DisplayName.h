#pragma once

#include <QString>

namespace pastrelo::DisplayName {

// The X session a display name belongs to: its host and display number, without the screen
// (":1.1" and ":1" are one session; "unix:1" is ":1"). Empty for a name that is not an X
// display name.
QString session(const QString& display);

// The session of this process's display ($DISPLAY).
QString currentSession();

} // namespace pastrelo::DisplayName
