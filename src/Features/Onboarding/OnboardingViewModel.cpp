#include "OnboardingViewModel.h"

#include "Core/System/LaunchAtLoginManager.h"
#include "Platform/MotionPreference.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "Services/Scheduler.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace pastrelo {

OnboardingViewModel::OnboardingViewModel(QObject* parent)
    : OnboardingViewModel(Environment{}, parent)
{
}

OnboardingViewModel::OnboardingViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(m_environment.scheduler ? *m_environment.scheduler : Scheduler::system())
{
    m_reduceMotion = m_environment.reduceMotion ? *m_environment.reduceMotion : MotionPreference::prefersReducedMotion();
    m_slides[0] = new OnboardingSlide(OnboardingSlide::firstSlide(), m_scheduler, m_reduceMotion, this);
    m_slides[1] = new OnboardingSlide(OnboardingSlide::secondSlide(), m_scheduler, m_reduceMotion, this);
    m_slides[2] = new OnboardingSlide(OnboardingSlide::thirdSlide(), m_scheduler, m_reduceMotion, this);
    m_permissions = new OnboardingPermissionsSlide({m_environment.permissionChecks, m_environment.permissionManager, {}},
                                                   m_scheduler, m_reduceMotion, this);
    m_slides[3] = m_permissions;
    m_slides[4] = new OnboardingSlide(OnboardingSlide::finalSlide(), m_scheduler, m_reduceMotion, this);

    for (int page = 0; page < pageCount - 1; ++page)
        connect(m_slides[page], &OnboardingSlide::buttonActivated, this, &OnboardingViewModel::nextPage);
    connect(m_permissions, &OnboardingPermissionsSlide::skipped, this, &OnboardingViewModel::nextPage);
    // "Open Pastrelo" only completes: the completion opens the panel, which then stays open.
    connect(m_slides[4], &OnboardingSlide::buttonActivated, this, &OnboardingViewModel::completeOnboarding);

    if (m_environment.followsApplicationFocus && qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_permissions, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_permissions->applicationBecameActive();
        });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, m_permissions, [this](QWindow* window) {
            if (window)
                m_permissions->windowBecameKey();
        });
    }
}

OnboardingSlide* OnboardingViewModel::slide(int page) const
{
    return page >= 0 && page < pageCount ? m_slides[page] : nullptr;
}

void OnboardingViewModel::pressCurrentButton()
{
    if (m_completed)
        return;
    if (OnboardingSlide* shown = slide(m_currentPage))
        shown->pressButton();
}

QVariantMap OnboardingViewModel::pagerMotion() const
{
    return Motion::spring(0.6, 0.8).toAnimation();
}

QVariantMap OnboardingViewModel::dotMotion() const
{
    return Motion::spring(0.4, 0.7).toAnimation();
}

void OnboardingViewModel::setActivateApplication(std::function<void()> activate)
{
    m_permissions->setActivateApplication(std::move(activate));
}

void OnboardingViewModel::setCurrentPage(int page)
{
    page = std::clamp(page, 0, pageCount - 1);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT currentPageChanged();
    pageReached(page);
}

void OnboardingViewModel::pageReached(int page)
{
    // The permissions are read again each time their page is reached, before its entrance.
    if (page == m_permissions->page())
        m_permissions->refreshPermissions();
    m_slides[page]->triggerAnimation();
}

void OnboardingViewModel::nextPage()
{
    if (m_currentPage > pageCount - 2)
        return;
    setCurrentPage(m_currentPage + 1);
}

void OnboardingViewModel::appeared()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_permissions->start();
    m_slides[0]->triggerAnimation();
    m_slides[m_currentPage]->triggerAnimation();
}

void OnboardingViewModel::completeOnboarding()
{
    if (m_completed)
        return;
    m_completed = true;
    Q_EMIT completedChanged();
    UserDefaults::standard().setBoolean(completedKey, true);
    AppSettings settings = SettingsRepository::shared().load();
    if (!settings.launchAtLogin) {
        settings.launchAtLogin = true;
        SettingsRepository::shared().save(settings);
    }
    // It logs its own failures; completion goes on either way.
    if (m_environment.setLaunchAtLogin)
        (void)m_environment.setLaunchAtLogin(true);
    else
        (void)LaunchAtLoginManager::shared().setLaunchAtLogin(true);
    // The callback may close the window that owns this model: keep a copy while it runs.
    if (const std::function<void()> complete = onComplete)
        complete();
}

} // namespace pastrelo
