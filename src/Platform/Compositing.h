#pragma once

namespace pastrelo::Compositing {

// Whether a compositing manager runs on Qt's X display (the selection _NET_WM_CM_S<screen> has
// an owner). Only then do transparent parts of a window show what lies behind; without one
// they come out black. False off X11.
bool isActive();

} // namespace pastrelo::Compositing
