// The panel's part of the application delegate: creating, opening, placing, resizing and
// previewing the panel, and the click-outside monitor.

#include "AppDelegate.h"

#include "ClipboardPanel.h"
#include "StartupTimeline.h"
#include "HostWindow.h"
#include "PanelGeometry.h"
#include "RootViews.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Security/PrivacyManager.h"
#include "Platform/WindowStates.h"
#include "Repositories/SettingsRepository.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace pastrelo {
namespace {

QSize effectiveWindowSize()
{
    return SettingsRepository::shared().load().effectiveWindowSize();
}

} // namespace

ClipboardPanel* AppDelegate::ensureMainWindowCreated()
{
    if (m_window)
        return m_window.get();
    auto panel = std::make_unique<ClipboardPanel>(m_engine.get(), effectiveWindowSize());
    panel->loadRoot(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(m_clipboardStore.get())}});
    StartupTimeline::mark("panelLoaded");
    connect(panel.get(), &HostWindow::willClose, this, &AppDelegate::closeMainWindow);
    // The panel reports only a loss that has lasted (see ClipboardPanel::resignSettling).
    connect(panel.get(), &ClipboardPanel::resignedKey, this, [this] {
        if (!m_isSettingsPreviewActive)
            closeMainWindow();
    });
    m_window = std::move(panel);
    return m_window.get();
}

void AppDelegate::openMainWindow()
{
    recordPreviousApp();
    PrivacyManager::shared().resetSessionAuth();
    if (m_settingsWindow && m_settingsWindow->isVisible()) {
        stopAppearancePreview();
        m_settingsWindow->hide(); // kept: "Settings..." shows it again
    } else {
        m_isSettingsPreviewActive = false;
    }
    const QSize size = effectiveWindowSize();
    ClipboardPanel* panel = ensureMainWindowCreated();
    if (panel->size() != size)
        resizeKeepingTop(*panel, size, false);
    moveWindowNearCursor(*panel);
    NotificationCenter::defaultCenter().post(windowWillOpenNotification);
    panel->setTakesFocus(true);
    panel->setPassesPointerTo(nullptr);
    m_focusLossSettle.stop(); // the program's loss of the focus before this opening is not this opening's
    present(*panel);
    startClickOutsideMonitor();
}

void AppDelegate::present(QWindow& window)
{
    window.show();
    WindowStates::activateIgnoringOtherApps(&window);
}

void AppDelegate::toggleWindow()
{
    // Only a panel the user has in front is put away. One that is mapped but never got the focus
    // (the panel of a start, which a window manager may keep behind the window the user is typing
    // in) is out of sight: a press brings it forward instead of hiding it unseen.
    if (m_window && m_window->isVisible() && m_window->isActive() && !m_isSettingsPreviewActive)
        closeMainWindow();
    else
        openMainWindow();
}

void AppDelegate::recordPreviousApp()
{
    // The workspace never names this process as the frontmost application, so opening the
    // panel over our own windows keeps the application remembered before.
    std::optional<RunningApplication> frontmost = m_frontmostApplication ? m_frontmostApplication() : std::nullopt;
    if (!frontmost)
        return;
    if (frontmost->processIdentifier == QCoreApplication::applicationPid())
        return;
    m_previousApp = std::move(frontmost);
}

void AppDelegate::moveWindowNearCursor(ClipboardPanel& panel)
{
    const QPoint mouse = cursorPosition();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (const QScreen* screen : screens)
        frames.append(screen->geometry());
    const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
    const auto index = PanelGeometry::screenIndexForPoint(frames, mouse, primary);
    if (!index)
        return; // no screen at all: leave the panel where it was
    const QRect visible = screens[*index]->availableGeometry();
    panel.setPosition(PanelGeometry::originNearCursor(mouse, panel.size(), visible));
}

void AppDelegate::resizeKeepingTop(ClipboardPanel& panel, QSize size, bool clampToScreen)
{
    std::optional<QRect> visible;
    if (clampToScreen) {
        QScreen* screen = panel.screen() ? panel.screen() : QGuiApplication::primaryScreen();
        if (screen)
            visible = screen->availableGeometry();
    }
    panel.setGeometry(PanelGeometry::resizedKeepingTop(panel.geometry(), size, visible));
}

void AppDelegate::startClickOutsideMonitor()
{
    stopClickOutsideMonitor();
    QPointer<AppDelegate> self(this);
    m_clickOutsideMonitor = InputMonitor::shared().addGlobalMouseDownMonitor([self](InputMonitor::MouseButton) {
        if (self)
            self->handleClickOutside();
    });
}

void AppDelegate::handleClickOutside()
{
    if (!m_window || !m_window->isVisible() || m_isSettingsPreviewActive || PrivacyManager::shared().isAuthenticating())
        return;
    if (!m_window->frameGeometry().contains(cursorPosition()))
        closeMainWindow();
}

void AppDelegate::applyWindowSize()
{
    ClipboardPanel* panel = ensureMainWindowCreated();
    const QSize size = effectiveWindowSize();
    const bool settingsShown = m_settingsWindow && m_settingsWindow->isVisible();
    if (settingsShown && !m_isSettingsPreviewActive) {
        showAppearancePreview();
        return;
    }
    if (panel->size() == size)
        return;
    if (m_isSettingsPreviewActive && settingsShown) {
        panel->resize(size);
        positionPreviewWindow(*panel, *m_settingsWindow);
        return;
    }
    resizeKeepingTop(*panel, size, true); // visibility unchanged
}

void AppDelegate::showAppearancePreview()
{
    m_isSettingsPreviewActive = true;
    stopClickOutsideMonitor();
    ClipboardPanel* panel = ensureMainWindowCreated();
    panel->resize(effectiveWindowSize());
    if (m_settingsWindow && m_settingsWindow->isVisible())
        positionPreviewWindow(*panel, *m_settingsWindow);
    NotificationCenter::defaultCenter().post(windowWillOpenNotification);
    // Shown in front but never focused, so the settings window keeps the keyboard.
    panel->setTakesFocus(false);
    panel->setPassesPointerTo(m_settingsWindow.get());
    panel->show();
    panel->raise();
}

void AppDelegate::stopAppearancePreview()
{
    if (!m_isSettingsPreviewActive)
        return;
    m_isSettingsPreviewActive = false;
    if (m_window)
        m_window->hide();
}

void AppDelegate::positionPreviewWindow(QWindow& preview, const QWindow& settings)
{
    QScreen* screen = settings.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    preview.setPosition(PanelGeometry::previewOrigin(settings.frameGeometry(), preview.size(), visible));
}

} // namespace pastrelo
