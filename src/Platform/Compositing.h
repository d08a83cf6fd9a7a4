#pragma once

namespace pastrelo::Compositing {

// Whether a compositing manager runs on the display (the _NET_WM_CM_S<screen> selection has an
// owner). Only then can a window be see-through; without one its transparent pixels show black.
// False off X11.
bool isManagerRunning();

} // namespace pastrelo::Compositing
