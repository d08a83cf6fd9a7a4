#pragma once

#include <QImage>

class QScreen;

namespace pastrelo::ScreenGrabber {

// What the screen shows now, windows of every client included, in the screen's own pixels:
// the image is (screen size × device pixel ratio) pixels and carries that ratio. Null when the
// screen cannot be read (no display, screen gone).
QImage grabScreen(QScreen* screen);

} // namespace pastrelo::ScreenGrabber
