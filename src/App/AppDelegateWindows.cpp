// The tray icon with its menu, the notices shown to the user, and the settings and onboarding
// windows of the application delegate.

#include "AppDelegate.h"

#include "ClipboardPanel.h"
#include "HostWindow.h"
#include "RootViews.h"
#include "StatusItem.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Features/Onboarding/OnboardingViewModel.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/Compositing.h"
#include "Platform/PlainTextWidgets.h"
#include "Platform/WindowStates.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace pastrelo {
namespace {

constexpr QSize kSettingsSize{750, 600};
constexpr QSize kSettingsMinimumSize{700, 500};
constexpr QSize kOnboardingSize{740, 640};

void centre(QWindow& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window.setPosition(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
}

} // namespace

void AppDelegate::updateMenuBarIcon(bool show)
{
    if (!show) {
        m_statusItem.reset();
        return;
    }
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<StatusItem>();
    connect(m_statusItem.get(), &StatusItem::clicked, this, &AppDelegate::statusBarButtonClicked);
}

// In a window of its own, which stays until the user closes it and never blocks the program.
// Not the tray icon's message: a second one replaces the first unread, and it fades away.
void AppDelegate::presentNotice(const UserNotice::Notice& notice)
{
    m_noticesShown.append(notice);
    auto* box = new QMessageBox(QMessageBox::Warning, notice.title, notice.message, QMessageBox::Ok);
    setPlainTextOnly(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Kept above the panel, which floats over other windows and takes the front as it opens.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (m_window) {
        box->winId();
        box->windowHandle()->setTransientParent(m_window.get());
    }
    QPointer<QMessageBox> previous;
    for (const QPointer<QMessageBox>& window : std::as_const(m_noticeWindows)) {
        if (window && window->isVisible())
            previous = window;
    }
    box->show();
    // One after another, each still readable.
    if (previous)
        box->move(previous->pos() + QPoint(32, 32));
    m_noticeWindows.append(box);
}

void AppDelegate::statusBarButtonClicked()
{
    closeMainWindow();
    if (!m_statusItem)
        return;
    QPointer<AppDelegate> self(this);
    m_statusItem->popUpMenu([self](StatusMenu::Action action) {
        if (!self)
            return;
        // On the next turn, once the menu has closed and let go of the pointer.
        QTimer::singleShot(0, self, [self, action] {
            if (self)
                self->runMenuAction(action);
        });
    });
}

void AppDelegate::runMenuAction(StatusMenu::Action action)
{
    switch (action) {
    case StatusMenu::Action::openMainWindow:
        openMainWindowAction();
        break;
    case StatusMenu::Action::openSettings:
        openSettings();
        break;
    case StatusMenu::Action::checkForUpdates:
        checkForUpdates();
        break;
    case StatusMenu::Action::terminate:
        QCoreApplication::quit(); // applicationWillTerminate runs on the way out
        break;
    }
}

void AppDelegate::openMainWindowAction()
{
    openMainWindow();
}

void AppDelegate::checkForUpdates()
{
    if (m_services.checkForUpdates)
        m_services.checkForUpdates();
}

void AppDelegate::openSettings()
{
    closeMainWindow();
    if (m_settingsWindow) {
        if (m_settingsWindow->windowStates() & Qt::WindowMinimized)
            m_settingsWindow->showNormal();
        present(*m_settingsWindow);
        return;
    }
    auto window = std::make_unique<HostWindow>(m_engine.get(), kSettingsSize);
    window->setFlags(Qt::Window);
    window->setMinimumSize(kSettingsMinimumSize);
    window->loadRoot(RootViews::settings(), {{QStringLiteral("store"), QVariant::fromValue(m_clipboardStore.get())}});
    centre(*window);
    ActivationPolicy::shared().manage(window.get());
    connect(window.get(), &HostWindow::willClose, this, [this] {
        stopAppearancePreview();
        forgetSettingsWindow();
    });
    connect(window.get(), &HostWindow::moved, this, [this] {
        if (m_isSettingsPreviewActive && m_window && m_settingsWindow)
            positionPreviewWindow(*m_window, *m_settingsWindow);
    });
    m_settingsWindow = std::move(window);
    present(*m_settingsWindow);
}

void AppDelegate::forgetSettingsWindow()
{
    // Called from the window's own close handling: it goes once that has finished.
    if (HostWindow* window = m_settingsWindow.release())
        window->deleteLater();
}

void AppDelegate::openOnboardingWindow()
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::regular);
    if (m_onboardingWindow) {
        centre(*m_onboardingWindow);
        present(*m_onboardingWindow);
        return;
    }
    m_onboardingViewModel = std::make_unique<OnboardingViewModel>();
    QPointer<AppDelegate> self(this);
    m_onboardingViewModel->onComplete = [self] {
        if (self)
            self->onboardingCompleted();
    };
    auto window = std::make_unique<HostWindow>(m_engine.get(), kOnboardingSize);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Never drawn (there is no title bar), but the task bar and window switchers show it.
    window->setTitle(QStringLiteral("Pastrelo"));
    // Rounded corners only where a compositor shows through them; elsewhere they come out black.
    const bool translucent = Compositing::isActive();
    if (translucent) {
        QSurfaceFormat surface = window->format();
        surface.setAlphaBufferSize(8);
        window->setFormat(surface);
        window->setColor(Qt::transparent);
    } else {
        window->setColor(QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    }
    window->setMovableByBackground(true);
    window->setKeepsOpenOnClose(true);
    // A permission granted meanwhile brings the onboarding back to the front.
    QPointer<HostWindow> shown(window.get());
    m_onboardingViewModel->setActivateApplication([shown] {
        if (shown && shown->isVisible())
            WindowStates::activateIgnoringOtherApps(shown);
    });
    window->loadRoot(RootViews::onboarding(),
                     {{QStringLiteral("viewModel"), QVariant::fromValue(m_onboardingViewModel.get())},
                      {QStringLiteral("roundedCorners"), translucent}});
    centre(*window);
    ActivationPolicy::shared().manage(window.get());
    // The window manager's close (its button, Alt+F4) is the close button's "Close Onboarding":
    // a hidden, unfinished onboarding could not be brought back, and its polling would run on.
    connect(window.get(), &HostWindow::willClose, m_onboardingViewModel.get(),
            &OnboardingViewModel::completeOnboarding);
    m_onboardingWindow = std::move(window);
    present(*m_onboardingWindow);
}

void AppDelegate::onboardingCompleted()
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::accessory);
    // Completion runs inside the window's own QML handler: hide now, delete on a later turn.
    if (HostWindow* window = m_onboardingWindow.release()) {
        window->hide();
        window->deleteLater();
    }
    if (OnboardingViewModel* model = m_onboardingViewModel.release())
        model->deleteLater();
    openMainWindow();
}

} // namespace pastrelo
