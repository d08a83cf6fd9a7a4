#include "OnboardingPermissionsSlide.h"

#include "Core/Permissions/PermissionManager.h"
#include "Platform/Permissions.h"
#include "Repositories/SettingsRepository.h"
#include "Services/Scheduler.h"

namespace pastrelo {
namespace {

const QString kAccessibilityGranted = QStringLiteral("accessibilityGranted");
const QString kScreenRecordingGranted = QStringLiteral("screenRecordingGranted");
const QString kContinueGranted = QStringLiteral("continueGranted");
const QString kContinueShadow = QStringLiteral("continueShadow");
const QString kSkipOpacity = QStringLiteral("skipOpacity");
const QString kRowHover[] = {QStringLiteral("autoPasteRowHover"), QStringLiteral("screenRecordingRowHover")};

// A row animates its granted look with its own spring, whatever animation the change came in.
const Motion kRowGrantedMotion = Motion::spring(0.4, 0.8);
const Motion kRowHoverMotion = Motion::spring(0.3, 0.7);
const Motion kContinueGrantedMotion = Motion::spring(0.3, 0.7);
const Motion kContinueHoverMotion = Motion::spring(0.2, 0.7);
const Motion kRefreshMotion = Motion::easeInOut(0.2);

} // namespace

OnboardingPermissionsSlide::Checks OnboardingPermissionsSlide::Checks::system()
{
    return {&Permissions::isAccessibilityTrusted, &Permissions::hasScreenCaptureAccess};
}

OnboardingPermissionsSlide::OnboardingPermissionsSlide(Dependencies dependencies, Scheduler& scheduler,
                                                       bool reduceMotion, QObject* parent)
    : OnboardingSlide(permissionsSlide(), scheduler, reduceMotion, parent)
    , m_dependencies(std::move(dependencies))
{
    if (!m_dependencies.checks.accessibility || !m_dependencies.checks.screenRecording)
        m_dependencies.checks = Checks::system();
    if (!m_dependencies.manager)
        m_dependencies.manager = &PermissionManager::shared();
    m_accessibility = m_dependencies.checks.accessibility();
    m_screenRecording = m_dependencies.checks.screenRecording();
    m_look.define(kAccessibilityGranted, m_accessibility ? 1 : 0);
    m_look.define(kScreenRecordingGranted, m_screenRecording ? 1 : 0);
    m_look.define(kContinueGranted, hasGrantedPermission() ? 1 : 0);
    m_look.define(kContinueShadow, 0);
    m_look.define(kSkipOpacity, showsSkip() ? 1 : 0);
    for (const QString& name : kRowHover)
        m_look.define(name, 0);
    connect(this, &OnboardingSlide::buttonStateChanged, this, [this] { updateContinueLook(kContinueHoverMotion); });
}

QString OnboardingPermissionsSlide::continueTitle() const
{
    return allGranted() ? QStringLiteral("Next") : QStringLiteral("Continue");
}

QString OnboardingPermissionsSlide::skipTitle() const
{
    return hasGrantedPermission() ? QStringLiteral("Skip remaining optional permissions")
                                  : QStringLiteral("Skip for now (you can enable anytime in Settings)");
}

void OnboardingPermissionsSlide::start()
{
    if (m_started)
        return;
    m_started = true;
    refreshPermissions();
    schedulePoll();
}

void OnboardingPermissionsSlide::schedulePoll()
{
    // Tied to this object: the polling ends when the slide (and its window) goes.
    scheduler().after(pollInterval, this, [this] {
        refreshPermissions();
        schedulePoll();
    });
}

void OnboardingPermissionsSlide::refreshPermissions()
{
    bool changed = false;
    bool turnedOn = false;
    const auto take = [&](bool reading, bool& state, const QString& lookName) {
        if (reading == state)
            return;
        state = reading;
        m_look.set(lookName, reading ? 1 : 0, kRowGrantedMotion);
        changed = true;
        turnedOn = turnedOn || reading;
    };
    // The manager hears every reading; it tells its own observers only of changes.
    const bool accessibility = m_dependencies.checks.accessibility();
    m_dependencies.manager->setAccessibilityGranted(accessibility);
    take(accessibility, m_accessibility, kAccessibilityGranted);
    const bool screenRecording = m_dependencies.checks.screenRecording();
    m_dependencies.manager->setScreenRecordingGranted(screenRecording);
    take(screenRecording, m_screenRecording, kScreenRecordingGranted);

    if (!changed)
        return;
    m_look.set(kContinueGranted, hasGrantedPermission() ? 1 : 0, kContinueGrantedMotion);
    m_look.set(kSkipOpacity, showsSkip() ? 1 : 0, kRefreshMotion);
    updateContinueLook(kContinueGrantedMotion);
    Q_EMIT permissionsChanged();
    // Back from the system's settings to the onboarding once something was granted.
    if (turnedOn && m_dependencies.activateApplication)
        m_dependencies.activateApplication();
}

void OnboardingPermissionsSlide::updateContinueLook(Motion motion)
{
    m_look.set(kContinueShadow, hasGrantedPermission() && isHoveringButton() ? 1 : 0, motion);
}

void OnboardingPermissionsSlide::schedulePermissionChecks()
{
    for (const std::chrono::milliseconds delay : recheckDelays)
        scheduler().after(delay, this, [this] { refreshPermissions(); });
}

void OnboardingPermissionsSlide::grantAccessibility()
{
    m_dependencies.manager->requestAccessibility();
    schedulePermissionChecks();
    // Auto-paste is what the permission is for: switched on whatever the answer.
    AppSettings settings = SettingsRepository::shared().load();
    settings.assistiveAutoInsert = true;
    SettingsRepository::shared().save(settings);
}

void OnboardingPermissionsSlide::grantScreenRecording()
{
    m_dependencies.manager->requestScreenRecording();
    schedulePermissionChecks();
}

void OnboardingPermissionsSlide::skip()
{
    Q_EMIT skipped();
}

void OnboardingPermissionsSlide::setRowHovered(int row, bool hovered)
{
    if (row < 0 || row > 1)
        return;
    m_look.set(kRowHover[row], hovered ? 1 : 0, kRowHoverMotion);
}

} // namespace pastrelo
