#pragma once

#include "OnboardingSlide.h"

#include <array>
#include <chrono>
#include <functional>

namespace pastrelo {

class PermissionManager;

// The permissions page: the Auto-Paste (accessibility) and Screen Recording rows, Continue and
// the skip link. It keeps its own reading of both permissions fresh for as long as it lives
// (the whole life of the onboarding window, on every page): every 0.4 s, when the application
// becomes active or one of its windows takes the focus, when page 3 is reached, on Continue,
// and 0.2, 0.5, 1 and 2 s after a Grant. Every reading is written into the permission
// manager; a reading that differs from the last one is published, and one that turns a
// permission on brings the application to the front.
class OnboardingPermissionsSlide : public OnboardingSlide {
    Q_OBJECT
    Q_PROPERTY(bool isAccessibilityTrusted READ isAccessibilityTrusted NOTIFY permissionsChanged)
    Q_PROPERTY(bool isScreenRecordingTrusted READ isScreenRecordingTrusted NOTIFY permissionsChanged)
    Q_PROPERTY(bool hasGrantedPermission READ hasGrantedPermission NOTIFY permissionsChanged)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY permissionsChanged)
    Q_PROPERTY(QString skipTitle READ skipTitle NOTIFY permissionsChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY permissionsChanged)

public:
    // The system's answers, read directly at every refresh.
    struct Checks {
        std::function<bool()> accessibility;
        std::function<bool()> screenRecording;
        static Checks system();
    };
    struct Dependencies {
        Checks checks;
        PermissionManager* manager = nullptr;
        // Brings the application's windows to the front, ahead of other applications.
        std::function<void()> activateApplication;
    };

    enum class Row { autoPaste = 0, screenRecording = 1 };
    Q_ENUM(Row)

    static constexpr std::chrono::milliseconds pollInterval{400};
    static constexpr std::array<std::chrono::milliseconds, 4> recheckDelays{
        std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
        std::chrono::milliseconds(2000)};

    // Reads both permissions once, as they are when the slide is built.
    OnboardingPermissionsSlide(Dependencies dependencies, Scheduler& scheduler, bool reduceMotion,
                               QObject* parent = nullptr);

    bool isAccessibilityTrusted() const { return m_accessibility; }
    bool isScreenRecordingTrusted() const { return m_screenRecording; }
    bool hasGrantedPermission() const { return m_accessibility || m_screenRecording; }
    bool allGranted() const { return m_accessibility && m_screenRecording; }
    QString continueTitle() const;
    QString skipTitle() const;
    bool showsSkip() const { return !allGranted(); }

    void setActivateApplication(std::function<void()> activate) { m_dependencies.activateApplication = std::move(activate); }

    // The slide came on screen: one refresh, then the polling, which ends with the slide.
    void start();
    Q_INVOKABLE void refreshPermissions();
    // Four delayed refreshes; each call adds four more.
    void schedulePermissionChecks();

    // The rows' Grant buttons.
    Q_INVOKABLE void grantAccessibility();
    Q_INVOKABLE void grantScreenRecording();
    // The skip link: on to the next page at once.
    Q_INVOKABLE void skip();
    Q_INVOKABLE void setRowHovered(int row, bool hovered);

public Q_SLOTS:
    void applicationBecameActive() { refreshPermissions(); }
    void windowBecameKey() { refreshPermissions(); }

Q_SIGNALS:
    void permissionsChanged();
    void skipped();

protected:
    void willPressButton() override { refreshPermissions(); }

private:
    void schedulePoll();
    void updateContinueLook(Motion motion);

    Dependencies m_dependencies;
    bool m_accessibility = false;
    bool m_screenRecording = false;
    bool m_started = false;
};

} // namespace pastrelo
