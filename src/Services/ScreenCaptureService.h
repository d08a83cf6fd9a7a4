#pragma once

#include "Services/ContentDetectionService.h"
#include "Services/PermissionAlert.h"
#include "Services/ScreenCaptureOverlay.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pastrelo {

class Pasteboard;

// What the capture service reaches outside itself; system() wires the program's own pieces.
// An empty hook does nothing (and answers "no" or "none").
struct ScreenCaptureEnvironment {
    std::function<bool()> hasScreenCaptureAccess;
    // May ask the user; true when access is granted now.
    std::function<bool()> requestScreenCaptureAccess;
    // Runs a modal alert until it is closed.
    std::function<void(const PermissionAlert&)> runAlert;
    // The screens in the system's order, the primary one first.
    std::function<QList<QScreen*>()> screens;
    // What one screen shows, in its own pixels (see ScreenGrabber).
    std::function<QImage(QScreen*)> grabScreen;
    // The selection surfaces come from the interface layer; see ScreenCaptureService::setOverlayFactory.
    ScreenCaptureOverlayFactory makeOverlay;
    Pasteboard* pasteboard = nullptr;

    static ScreenCaptureEnvironment system();
};

// The two capture shortcuts: the user frames a region on any screen and gets its content on the
// clipboard: the recognised text, a link found in it, or the picture; in image-only mode always
// the picture. The clipboard monitor then records it like any other copy (the write is not
// bracketed as the paste service's own).
//
// Every screen is read (after a short settle) before its overlay appears and the region is cut
// from that frozen picture, so the dimming can never be in the capture and nothing depends on a
// compositor having repainted the screen after the overlays. The overlay shows the same picture,
// so what the user framed is what they get. Main thread only; text recognition runs off it inside the content detection.
class ScreenCaptureService : public QObject {
    Q_OBJECT
public:
    // idle -> selecting -> closing -> (idle | grabbing) -> (idle | analysing | writing) -> writing -> idle.
    // A new selection may start while an earlier capture is still grabbed or analysed; state()
    // then tells the selection's state.
    enum class State { idle, selecting, closing, grabbing, analysing, writing };
    Q_ENUM(State)

    // Between the shortcut and reading the screens: a window of ours hidden just before (the
    // panel) leaves a hole that the windows beneath must repaint first; without a compositor
    // that takes a moment.
    static constexpr std::chrono::milliseconds settleDelay{100};
    // Between closing the overlays and cutting the region.
    static constexpr std::chrono::milliseconds captureDelay{100};

    static ScreenCaptureService& shared();

    explicit ScreenCaptureService(ScreenCaptureEnvironment environment,
                                  ContentDetectionService contentDetector = ContentDetectionService(),
                                  QObject* parent = nullptr);
    ~ScreenCaptureService() override;

    // Checks the access, then shows one overlay per screen. During a selection only the mode
    // changes, so the other shortcut pressed mid-drag switches that selection's mode.
    void startCapture(bool forceImageOnly);

    // The interface layer's overlays (installed once at start-up).
    void setOverlayFactory(ScreenCaptureOverlayFactory factory);

    bool isImageOnlyCapture() const { return m_isImageOnlyCapture; }
    State state() const;
    int overlayCount() const { return static_cast<int>(m_overlayWindows.size()); }

    static PermissionAlert permissionAlert();

Q_SIGNALS:
    void stateChanged(pastrelo::ScreenCaptureService::State state);
    // A capture that got past the size check has ended, written or not.
    void captureFinished();

private:
    struct OverlaySlot {
        std::unique_ptr<ScreenCaptureOverlay> window;
        QPointer<QScreen> screen;
        QImage frozenScreen;
    };

    void showOverlays();
    void freezeScreensAndShowOverlays();
    void handleSelection(const QRectF& rect, std::size_t slot, quint64 session);
    void captureAndCopyToPasteboard(const QImage& frozenScreen, const QRectF& rect, bool forceImageOnly);
    void writeContent(const DetectedContent& content);
    void writeImage(const QImage& image, bool forced);
    bool write(const QString& type, const QByteArray& data);
    void showPermissionAlert();

    void setJobState(quint64 job, State state);
    void endJob(quint64 job);
    void publishState();

    ScreenCaptureEnvironment m_environment;
    std::vector<OverlaySlot> m_overlayWindows;
    bool m_isImageOnlyCapture = false;
    ContentDetectionService m_contentDetector;

    bool m_preparing = false; // the screens are read once they have settled
    quint64 m_session = 0;   // the selection the overlays belong to
    bool m_closing = false;  // a report was taken; the overlays close on the next turn
    quint64 m_lastJob = 0;
    std::map<quint64, State> m_jobs; // captures past the selection, oldest first
    State m_publishedState = State::idle;
};

} // namespace pastrelo
