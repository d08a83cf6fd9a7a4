#pragma once

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>

class QScreen;

namespace pastrelo {

// The selection surface on one screen, made by the interface layer for the capture service.
// It covers its screen, shows the screen's frozen picture dimmed, and reports each finished
// drag as a rectangle in its own coordinates (device-independent pixels, origin at the screen's
// top left, y down), or the empty rectangle when the selection is abandoned (the application
// stops being active, Escape). Destroying it closes it; it is never reused. Main thread only.
class ScreenCaptureOverlay {
public:
    using SelectionHandler = std::function<void(const QRectF& rect)>;

    virtual ~ScreenCaptureOverlay() = default;

    // Puts it in front of everything on its screen and gives it the keyboard.
    virtual void present() = 0;
};

// Makes the overlay of one screen, given what the screen showed before any overlay appeared.
using ScreenCaptureOverlayFactory = std::function<std::unique_ptr<ScreenCaptureOverlay>(
    QScreen* screen, const QImage& frozenScreen, ScreenCaptureOverlay::SelectionHandler onSelectionComplete)>;

} // namespace pastrelo
