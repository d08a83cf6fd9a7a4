#include "OnboardingViewModel.h"

#include "Core/System/LaunchAtLoginManager.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"

#include <algorithm>

namespace pastrelo {

OnboardingViewModel::OnboardingViewModel(QObject* parent)
    : QObject(parent)
{
}

void OnboardingViewModel::setCurrentPage(int page)
{
    page = std::clamp(page, 0, pageCount - 1);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT currentPageChanged();
}

void OnboardingViewModel::completeOnboarding()
{
    UserDefaults::standard().setBoolean(completedKey, true);
    AppSettings settings = SettingsRepository::shared().load();
    if (!settings.launchAtLogin) {
        settings.launchAtLogin = true;
        SettingsRepository::shared().save(settings);
    }
    (void)LaunchAtLoginManager::shared().setLaunchAtLogin(true);
    // The callback may close the window that owns this model: keep a copy while it runs.
    if (const std::function<void()> complete = onComplete)
        complete();
}

} // namespace pastrelo
