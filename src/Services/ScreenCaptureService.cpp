/*
 * Lets the user frame a region of a screen and puts it on the clipboard as text, link or picture.
 * A capture checks access, waits, freezes a picture of each screen and presents an overlay on top;
 * the first rectangle reported closes the overlays, and a numbered job cuts it from the frozen
 * picture. The steps are chained by timers bound to this object, so none runs after its
 * destruction. Selection and jobs are tracked apart, so a new selection can start while earlier
 * jobs still run; the public state is derived from both.
 */
#include "ScreenCaptureService.h"

#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/QtPasteboard.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/SystemLog.h"
#include "Services/ScreenCaptureGeometry.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTimer>

namespace pastrelo {
namespace {

const QString kPngType = QStringLiteral("image/png");

// None when encoding fails, which includes a null image.
std::optional<QByteArray> pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

// The overlay factory is left unset: it has to be installed through setOverlayFactory(), and until
// then showOverlays() only logs.
ScreenCaptureEnvironment ScreenCaptureEnvironment::system()
{
    ScreenCaptureEnvironment environment;
    environment.hasScreenCaptureAccess = &Permissions::hasScreenCaptureAccess;
    environment.requestScreenCaptureAccess = &Permissions::requestScreenCaptureAccess;
    environment.runAlert = &runPermissionAlert;
    environment.screens = [] { return QGuiApplication::screens(); };
    environment.grabScreen = &ScreenGrabber::grabScreen;
    environment.pasteboard = &QtPasteboard::shared();
    return environment;
}

ScreenCaptureService& ScreenCaptureService::shared()
{
    // Owned by the application object, so it goes before the clipboard and the screens do.
    static QPointer<ScreenCaptureService> instance;
    // The pointer turns null when the parent deletes the service, so a stale address is never
    // returned.
    if (!instance)
        instance = new ScreenCaptureService(ScreenCaptureEnvironment::system(), ContentDetectionService(),
                                            QCoreApplication::instance());
    return *instance;
}

ScreenCaptureService::ScreenCaptureService(ScreenCaptureEnvironment environment,
                                           ContentDetectionService contentDetector, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_contentDetector(std::move(contentDetector))
{
}

ScreenCaptureService::~ScreenCaptureService() = default;

PermissionAlert ScreenCaptureService::permissionAlert()
{
    return {PermissionAlert::Style::warning, QStringLiteral("Screen Recording Permission Required"),
            QStringLiteral("Pastrelo needs screen recording access to capture the selected area. This X server offers "
                           "no XTEST extension (or the session runs under Wayland), so no region can be captured."),
            QStringLiteral("OK")};
}

void ScreenCaptureService::setOverlayFactory(ScreenCaptureOverlayFactory factory)
{
    m_environment.makeOverlay = std::move(factory);
}

void ScreenCaptureService::startCapture(bool forceImageOnly)
{
    // Also while a selection is on screen: the mode is read when the selection ends.
    m_isImageOnlyCapture = forceImageOnly;

    // An unset function counts as a refusal. The request is made only when the plain check fails,
    // and the alert follows only when both do.
    const auto granted = [](const std::function<bool()>& check) { return check && check(); };
    if (!granted(m_environment.hasScreenCaptureAccess) && !granted(m_environment.requestScreenCaptureAccess)) {
        showPermissionAlert();
        return;
    }
    showOverlays();
}

void ScreenCaptureService::showOverlays()
{
    // One selection at a time. The flag covers the wait before the first overlay exists, when the
    // list is still empty.
    if (!m_overlayWindows.empty() || m_preparing)
        return;
    if (!m_environment.makeOverlay) {
        SystemLog::log(QStringLiteral("[ScreenCapture] No selection overlay is installed."));
        return;
    }
    // Set before the timer starts, so a second call during the wait is turned away and the state
    // reads selecting at once.
    m_preparing = true;
    publishState();
    QTimer::singleShot(settleDelay, this, [this] {
        // Cleared without publishing: the state is published only after the overlays are up, so
        // listeners see no idle moment in between. If no overlay could be made, they then see the
        // selection end.
        m_preparing = false;
        freezeScreensAndShowOverlays();
        publishState();
    });
}

void ScreenCaptureService::freezeScreensAndShowOverlays()
{
    const QList<QScreen*> screens = m_environment.screens ? m_environment.screens() : QList<QScreen*>();

    // Every screen is read before the first overlay can cover any of them.
    std::vector<QImage> frozen;
    frozen.reserve(static_cast<std::size_t>(screens.size()));
    for (QScreen* screen : screens)
        frozen.push_back(m_environment.grabScreen ? m_environment.grabScreen(screen) : QImage());

    // A new number for each selection; reports carrying an older one are ignored by
    // handleSelection().
    const quint64 session = ++m_session;
    m_closing = false;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QImage& picture = frozen[static_cast<std::size_t>(i)];
        // The index this overlay will have in the list, which is not always the screen's index: if
        // the factory returns nothing for the second of three screens, the third gets slot 1.
        const std::size_t slot = m_overlayWindows.size();
        // Guarded because the overlay keeps the handler, which must do nothing once the service is
        // gone.
        QPointer<ScreenCaptureService> self(this);
        auto window = m_environment.makeOverlay(screens[i], picture, [self, slot, session](const QRectF& rect) {
            if (self)
                self->handleSelection(rect, slot, session);
        });
        if (window)
            m_overlayWindows.push_back({std::move(window), screens[i], picture});
    }
    // In order, so the last screen's overlay ends up with the keyboard.
    for (OverlaySlot& slot : m_overlayWindows)
        slot.window->present();
}

void ScreenCaptureService::handleSelection(const QRectF& rect, std::size_t slot, quint64 session)
{
    // The first report ends the selection; the others of the same selection (every overlay
    // reports when the application stops being active) find it closing.
    if (session != m_session || m_closing || slot >= m_overlayWindows.size())
        return;
    m_closing = true;
    // The mode, screen and picture are copied now: a later startCapture() may change the mode, and
    // clearing the overlays destroys the slot that holds the other two.
    const bool forceImageOnly = m_isImageOnlyCapture;
    const QPointer<QScreen> screen = m_overlayWindows[slot].screen;
    const QImage frozenScreen = m_overlayWindows[slot].frozenScreen;
    publishState();

    // Not inside the overlay's own event handler: that window is about to be destroyed.
    QTimer::singleShot(0, this, [this, rect, screen, frozenScreen, forceImageOnly] {
        // Clearing the list and the flag is not published by itself. An accepted selection goes
        // straight from closing to grabbing, because the job publishes first; an abandoned one is
        // published at the end.
        m_overlayWindows.clear();
        m_closing = false;
        // A click, a slip of the hand, Escape or leaving the application: nothing happens.
        // A screen unplugged during the selection abandons it the same way.
        if (ScreenCaptureGeometry::isCaptureSize(rect) && screen)
            captureAndCopyToPasteboard(frozenScreen, rect, forceImageOnly);
        publishState();
    });
}

void ScreenCaptureService::captureAndCopyToPasteboard(const QImage& frozenScreen, const QRectF& rect,
                                                      bool forceImageOnly)
{
    // Numbers only grow, so jobs that overlap keep separate entries and the newest has the
    // highest.
    const quint64 job = ++m_lastJob;
    setJobState(job, State::grabbing);
    QTimer::singleShot(captureDelay, this, [this, job, frozenScreen, rect, forceImageOnly] {
        // The overlay's units become pixels of the frozen picture: at ratio 2, a 100 by 50
        // rectangle at (10, 10) becomes 200 by 100 pixels at (20, 20).
        const QRect pixels =
            ScreenCaptureGeometry::toScreenPixels(rect, frozenScreen.devicePixelRatio(), frozenScreen.size());
        // The emptiness check is needed because QImage::copy() with a null rectangle copies the
        // entire image, which would put the whole screen on the clipboard.
        QImage image = pixels.isEmpty() ? QImage() : frozenScreen.copy(pixels);
        if (image.isNull()) {
            SystemLog::print(QStringLiteral("Failed to capture screen image."));
            endJob(job);
            return;
        }
        // One image pixel per unit: the picture is as large as the pixels the user framed.
        image.setDevicePixelRatio(1);

        // The forced mode skips content detection, so a region full of text still arrives as a
        // picture.
        if (forceImageOnly) {
            setJobState(job, State::writing);
            writeImage(image, true);
            endJob(job);
            return;
        }
        setJobState(job, State::analysing);
        // The job ends only in this callback and counts as analysing until the detector answers.
        m_contentDetector.analyze(image, this, [this, job](const DetectedContent& content) {
            setJobState(job, State::writing);
            writeContent(content);
            endJob(job);
        });
    });
}

void ScreenCaptureService::writeContent(const DetectedContent& content)
{
    switch (content.kind) {
    case DetectedContent::Kind::text:
        SystemLog::print(write(Pasteboard::kPlainTextType, content.text.toUtf8())
                             ? QStringLiteral("ScreenCapture: Successfully wrote TEXT to the clipboard.")
                             : QStringLiteral("ScreenCapture: Failed to write TEXT to the clipboard."));
        return;
    // Both forms go into one write, because a second write would replace the first. The link form
    // is a one-entry address list, hence the CR LF.
    case DetectedContent::Kind::url: {
        // The link for those who take links, the whole recognised text for the rest.
        const bool written = m_environment.pasteboard
            && m_environment.pasteboard->write({{Pasteboard::kUriListType, content.url.toEncoded() + "\r\n"},
                                                {Pasteboard::kPlainTextType, content.originalText.toUtf8()}});
        SystemLog::print(written ? QStringLiteral("ScreenCapture: Successfully wrote URL to the clipboard.")
                                 : QStringLiteral("ScreenCapture: Failed to write URL to the clipboard."));
        return;
    }
    case DetectedContent::Kind::image:
        writeImage(content.image, false);
        return;
    }
}

// The flag changes only the log line; the bytes written are the same.
void ScreenCaptureService::writeImage(const QImage& image, bool forced)
{
    const std::optional<QByteArray> png = pngBytes(image);
    // When encoding fails, no write is attempted and the clipboard keeps its earlier content.
    const bool written = png && write(kPngType, *png);
    if (forced) {
        SystemLog::print(written ? QStringLiteral("ScreenCapture: Successfully wrote IMAGE (forced) to the clipboard.")
                                 : QStringLiteral("ScreenCapture: Failed to write IMAGE (forced) to the clipboard."));
    } else {
        SystemLog::print(written ? QStringLiteral("ScreenCapture: Successfully wrote IMAGE to the clipboard.")
                                 : QStringLiteral("ScreenCapture: Failed to write IMAGE to the clipboard."));
    }
}

bool ScreenCaptureService::write(const QString& type, const QByteArray& data)
{
    // One replacement of the whole content: no moment with an empty clipboard in between.
    return m_environment.pasteboard && m_environment.pasteboard->write({{type, data}});
}

void ScreenCaptureService::showPermissionAlert()
{
    if (m_environment.runAlert)
        m_environment.runAlert(permissionAlert());
}

// Derived afresh on each call. A selection takes precedence over running jobs, and among jobs the
// newest is shown: with job 2 analysing and job 3 grabbing it is grabbing, and once job 3 ends it
// is analysing again.
ScreenCaptureService::State ScreenCaptureService::state() const
{
    if (m_preparing)
        return State::selecting;
    if (!m_overlayWindows.empty())
        return m_closing ? State::closing : State::selecting;
    if (!m_jobs.empty())
        return m_jobs.rbegin()->second;
    return State::idle;
}

void ScreenCaptureService::setJobState(quint64 job, State state)
{
    m_jobs[job] = state;
    publishState();
}

// Runs for failed captures as well, so the signal means the job is over, not that something was
// written. The state is published first, so listeners to the signal find it up to date.
void ScreenCaptureService::endJob(quint64 job)
{
    m_jobs.erase(job);
    publishState();
    Q_EMIT captureFinished();
}

void ScreenCaptureService::publishState()
{
    const State current = state();
    if (current == m_publishedState)
        return;
    // Stored before the signal, so a listener that causes another publish is compared with the new
    // state and the same change is not announced twice.
    m_publishedState = current;
    Q_EMIT stateChanged(current);
}

} // namespace pastrelo
