#pragma once

#include "StatusMenu.h"

#include "Platform/InputMonitor.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserNotice.h"
#include "Platform/Workspace.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QQmlEngine;
class QWindow;

namespace pastrelo {

class ClipboardMonitor;
class ClipboardPanel;
class ClipboardStore;
class DatabaseStartup;
class HostWindow;
class OnboardingViewModel;
class StatusItem;

// The one object of the shell. It owns the clipboard store, the capture pipeline, the panel
// with its root view, the settings and onboarding windows and the tray icon; it brings the
// program up in a fixed order, reacts to the named notifications, and puts everything away at
// quit. Other parts reach it through AppDelegate::shared(). Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Pieces that the delegate starts and stops. main() sets them to the program's own
    // services; an empty one is skipped (tests).
    struct Services {
        std::function<std::unique_ptr<ClipboardMonitor>(ClipboardStore&)> makeClipboardMonitor;
        std::function<void()> registerHotkeys;
        std::function<void()> unregisterHotkeys;
        std::function<bool(bool enabled)> setLaunchAtLogin;
        std::function<void()> checkForUpdates;
        std::function<void()> startAutomaticUpdateChecks;
        std::function<void(bool forceImageOnly)> startScreenCapture;
        // Whether the open-panel shortcut must wait: a paste whose keystroke is still to come (it
        // would land in the panel) or a capture selection on the screens (the panel would open under it).
        std::function<bool()> holdsPanelShortcut;
    };
    // The system's services: capture pipeline, hot keys, login item, updates, screen capture.
    static Services systemServices();

    static inline const QString windowWillOpenNotification = Notifications::windowWillOpen;
    static inline const QString windowSizeChangedNotification = Notifications::windowSizeChanged;
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");
    // How long the program must stay without an active window before the panel hides for it.
    static constexpr std::chrono::milliseconds resignActiveSettling{250};
    // How long the start waits for the newest rows of the history before it shows the panel
    // without them (they come a moment later); normally they are in long before.
    static constexpr std::chrono::milliseconds newestRowsWait{300};

    // The delegate, from the end of its constructor for the rest of the run; null before.
    static AppDelegate* shared();

    explicit AppDelegate(Services services = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Life cycle.
    void applicationDidFinishLaunching();
    // A second launch of the program: opens the panel when no window shows. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool hasVisibleWindows() const;
    // Runs once, at quit, whatever ends the program.
    void applicationWillTerminate();

    // The panel.
    ClipboardPanel* ensureMainWindowCreated();
    void openMainWindow();
    void toggleWindow();
    void recordPreviousApp();
    void startClickOutsideMonitor();
    void applyWindowSize();
    void showAppearancePreview();
    void stopAppearancePreview();
    // The one way to put the panel away; refused while an authentication prompt runs.
    void closeMainWindow();
    void stopClickOutsideMonitor();
    // What the global mouse-down monitor runs for each press.
    void handleClickOutside();

    // Tray icon, menu and the other windows.
    void updateMenuBarIcon(bool show);
    void statusBarButtonClicked();
    void openMainWindowAction();
    void openSettings();
    void checkForUpdates();
    void openOnboardingWindow();

    // State.
    const std::optional<RunningApplication>& previousApp() const { return m_previousApp; }
    ClipboardPanel* window() const { return m_window.get(); }
    HostWindow* settingsWindow() const { return m_settingsWindow.get(); }
    HostWindow* onboardingWindow() const { return m_onboardingWindow.get(); }
    OnboardingViewModel* onboardingViewModel() const { return m_onboardingViewModel.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    ClipboardStore& clipboardStore() const { return *m_clipboardStore; }
    ClipboardMonitor* clipboardMonitor() const { return m_clipboardMonitor.get(); }
    bool isSettingsPreviewActive() const { return m_isSettingsPreviewActive; }
    bool hasClickOutsideMonitor() const { return m_clickOutsideMonitor != 0; }
    bool hasHotkeyObserver() const { return m_hotkeyObserver.has_value(); }
    const Services& services() const { return m_services; }
    // What the last applicationWillTerminate did, in order.
    const QStringList& terminationSteps() const { return m_terminationSteps; }
    // The notices shown to the user so far (UserNotice), in order.
    const QList<UserNotice::Notice>& noticesShown() const { return m_noticesShown; }
    DatabaseStartup* databaseStartup() const { return m_databaseStartup.get(); }

    // Seams: where the pointer is and which application is in front.
    void setCursorPositionProvider(std::function<QPoint()> provider);
    void setFrontmostApplicationProvider(std::function<std::optional<RunningApplication>()> provider);

private:
    void setupDatabase();
    void loadHistory();
    void historyUnavailable();
    void presentNotice(const UserNotice::Notice& notice);
    void setupApplication();
    void setupClipboardPipeline();
    void setupHotkey();
    void observeApplication();

    void moveWindowNearCursor(ClipboardPanel& panel);
    void positionPreviewWindow(QWindow& preview, const QWindow& settings);
    void resizeKeepingTop(ClipboardPanel& panel, QSize size, bool clampToScreen);
    void onboardingCompleted();
    void focusLossSettled();
    void forgetSettingsWindow();
    void runMenuAction(StatusMenu::Action action);
    QPoint cursorPosition() const;
    static void present(QWindow& window);

    Services m_services;
    // Declared first so it outlives every view built on it.
    std::unique_ptr<QQmlEngine> m_engine;

    std::optional<RunningApplication> m_previousApp;
    std::unique_ptr<ClipboardPanel> m_window;
    std::unique_ptr<HostWindow> m_settingsWindow;
    std::unique_ptr<HostWindow> m_onboardingWindow;
    std::unique_ptr<OnboardingViewModel> m_onboardingViewModel;
    std::optional<NotificationCenter::Token> m_hotkeyObserver;
    std::unique_ptr<StatusItem> m_statusItem;
    InputMonitor::Token m_clickOutsideMonitor = 0;
    std::unique_ptr<ClipboardStore> m_clipboardStore;
    std::unique_ptr<ClipboardMonitor> m_clipboardMonitor;
    std::unique_ptr<DatabaseStartup> m_databaseStartup;
    QList<UserNotice::Notice> m_noticesShown;
    QList<QPointer<QMessageBox>> m_noticeWindows; // closed ones delete themselves
    UserNotice::Presenter m_previousNoticePresenter;
    bool m_presentsNotices = false;
    bool m_isSettingsPreviewActive = false;

    // Runs once the program has been without the focus for resignActiveSettling; an opening of
    // the panel cancels it.
    QTimer m_focusLossSettle;
    bool m_hasTerminated = false;
    QStringList m_terminationSteps;
    std::function<QPoint()> m_cursorPosition;
    std::function<std::optional<RunningApplication>()> m_frontmostApplication;
};

} // namespace pastrelo
