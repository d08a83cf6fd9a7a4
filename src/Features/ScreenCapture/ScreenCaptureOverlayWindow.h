#pragma once

#include "Features/ScreenCapture/ScreenCaptureOverlayModel.h"
#include "Services/ScreenCaptureOverlay.h"

#include <QImage>
#include <QQuickView>

namespace pastrelo {

// The selection surface of one screen: a borderless window above everything that covers the
// screen exactly and shows the screen's frozen picture under the dimming (so it needs no
// compositor and the dimming never reaches the capture). It keeps the crosshair as its own
// cursor, so no other window's cursor and no application-wide cursor is touched. It reports
// each finished drag, and the empty rectangle on Escape or when the application stops being
// active. Main thread only.
class ScreenCaptureOverlayWindow final : public QQuickView, public ScreenCaptureOverlay {
    Q_OBJECT
public:
    ScreenCaptureOverlayWindow(QScreen* screen, const QImage& frozenScreen, SelectionHandler onSelectionComplete);
    ~ScreenCaptureOverlayWindow() override;

    // The capture service's factory of these windows.
    static ScreenCaptureOverlayFactory factory();

    void present() override;

    ScreenCaptureOverlayModel& model() { return *m_model; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);

    const SelectionHandler m_onSelectionComplete;
    ScreenCaptureOverlayModel* m_model; // child
    // Set once the application has been active with this overlay up, so that the focus still
    // leaving the previous window does not count as leaving the application.
    bool m_armed = false;
};

} // namespace pastrelo
