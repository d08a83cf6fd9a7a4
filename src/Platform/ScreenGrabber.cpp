#include "ScreenGrabber.h"

#include <QPixmap>
#include <QScreen>

namespace pastrelo::ScreenGrabber {

QImage grabScreen(QScreen* screen)
{
    if (!screen)
        return {};
    // Window 0 is the root window; offsets are the screen's own, so this is exactly one screen.
    const QPixmap pixels = screen->grabWindow(0);
    if (pixels.isNull())
        return {};
    return pixels.toImage();
}

} // namespace pastrelo::ScreenGrabber
