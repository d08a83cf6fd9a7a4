#pragma once

#include "OnboardingPermissionsSlide.h"
#include "OnboardingSlide.h"

#include "Models/AppSettings.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pastrelo {

class PermissionManager;
class Scheduler;

// State of the first-run window: the page shown, its five slides and the way out. Completing
// onboarding records it, turns launch at login on and hands over to whoever opened the window.
// One model per window; the slides and their timers live exactly as long as it does.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int totalPages READ totalPages CONSTANT)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY completedChanged)
    Q_PROPERTY(pastrelo::OnboardingSlide* firstSlide READ firstSlide CONSTANT)
    Q_PROPERTY(pastrelo::OnboardingSlide* secondSlide READ secondSlide CONSTANT)
    Q_PROPERTY(pastrelo::OnboardingSlide* thirdSlide READ thirdSlide CONSTANT)
    Q_PROPERTY(pastrelo::OnboardingPermissionsSlide* permissionsSlide READ permissionsSlide CONSTANT)
    Q_PROPERTY(pastrelo::OnboardingSlide* finalSlide READ finalSlide CONSTANT)
    // How the pager moves between pages and how a page dot changes its fill.
    Q_PROPERTY(QVariantMap pagerMotion READ pagerMotion CONSTANT)
    Q_PROPERTY(QVariantMap dotMotion READ dotMotion CONSTANT)
    // The default global shortcuts as this desktop writes them: the slides teach these, whatever
    // the settings hold now.
    Q_PROPERTY(QStringList openShortcutKeys READ openShortcutKeys CONSTANT)
    Q_PROPERTY(QString openShortcutText READ openShortcutText CONSTANT)
    Q_PROPERTY(QString captureShortcutText READ captureShortcutText CONSTANT)
    Q_PROPERTY(QString captureImageOnlyShortcutText READ captureImageOnlyShortcutText CONSTANT)

public:
    static inline const QString completedKey = QStringLiteral("hasCompletedOnboarding");
    static constexpr int pageCount = 5;

    // What the model works with; anything left empty is the system's.
    struct Environment {
        Scheduler* scheduler = nullptr;
        OnboardingPermissionsSlide::Checks permissionChecks;
        PermissionManager* permissionManager = nullptr;
        std::function<bool(bool)> setLaunchAtLogin;
        // The desktop's reduced-motion preference; read from the system when not given.
        std::optional<bool> reduceMotion;
        // Refresh the permissions when the application becomes active or a window takes the focus.
        bool followsApplicationFocus = true;
    };

    explicit OnboardingViewModel(QObject* parent = nullptr);
    explicit OnboardingViewModel(Environment environment, QObject* parent = nullptr);

    int currentPage() const { return m_currentPage; }
    // Any page, forward or back (the page dots); out-of-range pages are clamped.
    void setCurrentPage(int page);
    int totalPages() const { return pageCount; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isCompleted() const { return m_completed; }

    OnboardingSlide* firstSlide() const { return m_slides[0]; }
    OnboardingSlide* secondSlide() const { return m_slides[1]; }
    OnboardingSlide* thirdSlide() const { return m_slides[2]; }
    OnboardingPermissionsSlide* permissionsSlide() const { return m_permissions; }
    OnboardingSlide* finalSlide() const { return m_slides[4]; }
    OnboardingSlide* slide(int page) const;

    QVariantMap pagerMotion() const;
    QVariantMap dotMotion() const;

    static QStringList openShortcutKeys() { return AppSettings().quickClipboardShortcut.keyNames(); }
    static QString openShortcutText() { return AppSettings().quickClipboardShortcut.text(); }
    static QString captureShortcutText() { return AppSettings().screenCaptureShortcut.text(); }
    static QString captureImageOnlyShortcutText() { return AppSettings().screenCaptureImageOnlyShortcut.text(); }

    // Brings the onboarding to the front when a permission has just been granted.
    void setActivateApplication(std::function<void()> activate);

    // Run once at the end of the first completeOnboarding(), synchronously.
    std::function<void()> onComplete;

    // One page forward; nothing after the last.
    Q_INVOKABLE void nextPage();
    // Return, Enter or Space with no button focused: the shown page's own button is pressed.
    Q_INVOKABLE void pressCurrentButton();
    // The window's content came on screen with all five slides: the first slide (and a slide
    // whose page is showing) starts its entrance, the permissions start being followed.
    Q_INVOKABLE void appeared();
    // The close button and the last slide's "Open Pastrelo" button. Only the first call does
    // anything: a later one (a second press, the close button while the window goes) finds the
    // onboarding finished and the panel already open.
    Q_INVOKABLE void completeOnboarding();

Q_SIGNALS:
    void currentPageChanged();
    void completedChanged();

private:
    void pageReached(int page);

    Environment m_environment;
    Scheduler& m_scheduler;
    bool m_reduceMotion = false;
    int m_currentPage = 0;
    bool m_completed = false;
    bool m_appeared = false;
    OnboardingSlide* m_slides[pageCount] = {};
    OnboardingPermissionsSlide* m_permissions = nullptr;
};

} // namespace pastrelo
