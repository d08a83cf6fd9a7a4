#include "AppDelegate.h"

#include "ClipboardPanel.h"
#include "HostWindow.h"
#include "StartupTimeline.h"
#include "StatusItem.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseRecovery.h"
#include "Core/Database/DatabaseStartup.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Storage/MediaSweeper.h"
#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/System/LaunchAtLoginManager.h"
#include "Core/Update/UpdateManager.h"
#include "Features/Onboarding/OnboardingViewModel.h"
#include "Features/QmlModule.h"
#include "Features/ScreenCapture/ScreenCaptureOverlayWindow.h"
#include "Features/Settings/AppearancePreview.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserNotice.h"
#include "Repositories/SettingsRepository.h"
#include "Services/ClipboardKeeper.h"
#include "Services/PasteService.h"
#include "Services/ScreenCaptureService.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <exception>
#include <malloc.h>

namespace pastrelo {
namespace {

AppDelegate* g_shared = nullptr;

bool hasCompletedOnboarding()
{
    return UserDefaults::standard().boolean(AppDelegate::hasCompletedOnboardingKey).value_or(false);
}

} // namespace

AppDelegate::Services AppDelegate::systemServices()
{
    Services services;
    services.makeClipboardMonitor = [](ClipboardStore& store) {
        auto monitor = std::make_unique<ClipboardMonitor>(store);
        ClipboardKeeper::attachToSystemClipboard(store, *monitor);
        return monitor;
    };
    services.registerHotkeys = [] { GlobalHotkeyManager::shared().registerHotkeys(); };
    services.unregisterHotkeys = [] { GlobalHotkeyManager::shared().unregister(); };
    services.setLaunchAtLogin = [](bool enabled) { return LaunchAtLoginManager::shared().setLaunchAtLogin(enabled); };
    services.checkForUpdates = [] { UpdateManager::shared().checkForUpdates(); };
    services.startAutomaticUpdateChecks = [] { UpdateManager::shared().startAutomaticChecks(); };
    services.startScreenCapture = [](bool forceImageOnly) {
        ScreenCaptureService& capture = ScreenCaptureService::shared();
        static const bool overlaysInstalled = [&capture] {
            capture.setOverlayFactory(ScreenCaptureOverlayWindow::factory());
            return true;
        }();
        (void)overlaysInstalled;
        capture.startCapture(forceImageOnly);
    };
    services.holdsPanelShortcut = [] {
        return PasteService::shared().isKeystrokeAhead()
            || ScreenCaptureService::shared().state() == ScreenCaptureService::State::selecting;
    };
    return services;
}

AppDelegate* AppDelegate::shared()
{
    return g_shared;
}

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_engine(std::make_unique<QQmlEngine>())
    , m_cursorPosition([] { return QCursor::pos(); })
    , m_frontmostApplication([] { return Workspace::shared().frontmostApplication(); })
{
    QmlModule::install(*m_engine);
    m_focusLossSettle.setSingleShot(true);
    m_focusLossSettle.setInterval(resignActiveSettling);
    connect(&m_focusLossSettle, &QTimer::timeout, this, &AppDelegate::focusLossSettled);
    // Made empty: the database opens only at launch, and setupDatabase() loads the history.
    m_clipboardStore = std::make_unique<ClipboardStore>();
    g_shared = this;
    // The Appearance pane reaches the preview through these (it sits below the shell).
    AppearancePreview::install({[this] { showAppearancePreview(); }, [this] { stopAppearancePreview(); }});
}

AppDelegate::~AppDelegate()
{
    if (m_presentsNotices)
        UserNotice::setPresenter(std::move(m_previousNoticePresenter));
    for (const QPointer<QMessageBox>& window : std::as_const(m_noticeWindows))
        delete window.data();
    if (g_shared == this)
        AppearancePreview::uninstall();
    stopClickOutsideMonitor();
    // Views first: their roots hold the store and the view model.
    m_statusItem.reset();
    m_onboardingWindow.reset();
    m_settingsWindow.reset();
    m_window.reset();
    m_onboardingViewModel.reset();
    m_clipboardMonitor.reset();
    m_clipboardStore.reset();
    m_engine.reset();
    if (g_shared == this)
        g_shared = nullptr;
}

void AppDelegate::setCursorPositionProvider(std::function<QPoint()> provider)
{
    m_cursorPosition = std::move(provider);
}

void AppDelegate::setFrontmostApplicationProvider(std::function<std::optional<RunningApplication>()> provider)
{
    m_frontmostApplication = std::move(provider);
}

QPoint AppDelegate::cursorPosition() const
{
    return m_cursorPosition ? m_cursorPosition() : QCursor::pos();
}

void AppDelegate::applicationDidFinishLaunching()
{
    setupDatabase();
    StartupTimeline::mark("setupDatabase");
    setupApplication();
    StartupTimeline::mark("setupApplication");
    setupClipboardPipeline();
    StartupTimeline::mark("setupClipboardPipeline");
    if (hasCompletedOnboarding()) {
        // The panel's first frame shows the newest rows, not an empty list: they are taken in
        // before it is shown, waiting for them a little if the worker has not read them yet.
        ensureMainWindowCreated();
        m_clipboardStore->showNewestRowsWithin(newestRowsWait);
        openMainWindow();
    } else {
        openOnboardingWindow();
    }
    StartupTimeline::mark("firstWindow");
    if (QQuickWindow* first = m_window ? static_cast<QQuickWindow*>(m_window.get()) : m_onboardingWindow.get()) {
        // Swapped on the render thread; the timeline takes marks from any thread.
        connect(first, &QQuickWindow::frameSwapped, this, [] { StartupTimeline::mark("firstFrame"); },
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    setupHotkey();
    StartupTimeline::mark("setupHotkey");
    observeApplication();
    // The automatic-check setting is honoured from start-up on (nothing runs without a feed).
    if (m_services.startAutomaticUpdateChecks)
        m_services.startAutomaticUpdateChecks();
    // What went wrong with the history or settings so far reaches the user now, once there is a
    // tray icon or a window to show it by.
    m_previousNoticePresenter = UserNotice::setPresenter([this](const UserNotice::Notice& notice) { presentNotice(notice); });
    m_presentsNotices = true;
    StartupTimeline::mark("launched");
}

void AppDelegate::setupDatabase()
{
    m_databaseStartup = std::make_unique<DatabaseStartup>(DatabaseManager::shared());
    // Copies made while the file could not be opened wait in the store; they are written after
    // the load that follows the opening.
    connect(m_databaseStartup.get(), &DatabaseStartup::opened, this, [this] {
        m_clipboardStore->writeFailures().available();
        loadHistory();
    });
    // What the list holds (all of it after a write found the damage, the newest rows after a load
    // did) goes into the fresh history.
    connect(m_clipboardStore.get(), &ClipboardStore::historyDamaged, this, [this](const QString& problem) {
        if (m_databaseStartup->replaceDamaged(problem) == DatabaseStartup::Result::opened)
            m_clipboardStore->moveIntoFreshHistory();
        else
            historyUnavailable();
    });
    // Room was made for the fresh file after all: the list, kept in memory meanwhile, goes in.
    connect(m_databaseStartup.get(), &DatabaseStartup::replacedDamaged, this, [this] {
        m_clipboardStore->writeFailures().available();
        m_clipboardStore->moveIntoFreshHistory();
    });
    connect(m_clipboardStore.get(), &ClipboardStore::rewriteFinished, m_databaseStartup.get(),
            &DatabaseStartup::rewriteFinished);
    if (m_databaseStartup->open() != DatabaseStartup::Result::opened) {
        historyUnavailable();
        return;
    }
    StartupTimeline::mark("databaseOpened");
    loadHistory();
}

void AppDelegate::historyUnavailable()
{
    m_clipboardStore->writeFailures().unavailable(m_databaseStartup->databasePath(), m_databaseStartup->failureCause());
}

void AppDelegate::loadHistory()
{
    // A worker reads the history while the start-up goes on: the newest rows first, which reach
    // the panel as soon as they are read, then the rest; the count is logged once it is all in.
    connect(m_clipboardStore->model(), &QAbstractItemModel::modelReset, this,
            [] { StartupTimeline::mark("newestRows"); }, Qt::SingleShotConnection);
    connect(m_clipboardStore.get(), &ClipboardStore::loadingFinished, this, [this] {
        StartupTimeline::mark("historyLoaded");
        SystemLog::log(QStringLiteral("[Database] Database initialized and migrated successfully. Loaded %1 items.")
                           .arg(m_clipboardStore->count()));
        // Media files of copies whose rows never made it (the program was killed in between).
        // After the copies made during the load were written, so their files count as used;
        // the files the loaded history names need no look at the rows. A history moved aside
        // still names its own files, which only the user may let go.
        if (!DatabaseRecovery::keepsMovedAsideHistory(DatabaseManager::shared().databasePath()))
            MediaSweeper::removeUnreferenced(DatabaseManager::shared().db(), m_clipboardStore->mediaFileNames());
        // The scratch memory of reading the history (and of building the first window) is free
        // now but held by the allocator: hand its pages back.
        ::malloc_trim(0);
    }, Qt::SingleShotConnection);
    m_clipboardStore->loadFromDatabaseInBackground();
}

void AppDelegate::setupApplication()
{
    ActivationPolicy::shared().setPolicy(hasCompletedOnboarding() ? ActivationPolicy::Policy::accessory
                                                                  : ActivationPolicy::Policy::regular);
    const AppSettings settings = SettingsRepository::shared().load();
    updateMenuBarIcon(settings.showInMenuBar);
    // The first-run window turns it on when it is completed; until then a start writes nothing.
    if (hasCompletedOnboarding() && settings.launchAtLogin && m_services.setLaunchAtLogin)
        (void)m_services.setLaunchAtLogin(true); // it logs its own outcome
    NotificationCenter::defaultCenter().addObserver(Notifications::showInMenuBarChanged, this, [this](const Notification&) {
        updateMenuBarIcon(SettingsRepository::shared().load().showInMenuBar);
    });
}

void AppDelegate::setupClipboardPipeline()
{
    if (!m_services.makeClipboardMonitor)
        return;
    m_clipboardMonitor = m_services.makeClipboardMonitor(*m_clipboardStore);
    if (m_clipboardMonitor)
        m_clipboardMonitor->start();
}

void AppDelegate::setupHotkey()
{
    if (m_services.registerHotkeys)
        m_services.registerHotkeys();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_hotkeyObserver = center.addObserver(Notifications::hotkeyFired, this, [this](const Notification&) {
        if (m_services.holdsPanelShortcut && m_services.holdsPanelShortcut()) {
            SystemLog::log(QStringLiteral("[AppDelegate] The open shortcut is ignored while a paste or a screen "
                                          "selection is under way"));
            return;
        }
        toggleWindow();
    });
    center.addObserver(Notifications::captureHotkeyFired, this, [this](const Notification&) {
        closeMainWindow();
        if (m_services.startScreenCapture)
            m_services.startScreenCapture(false);
    });
    center.addObserver(Notifications::captureImageOnlyHotkeyFired, this, [this](const Notification&) {
        closeMainWindow();
        if (m_services.startScreenCapture)
            m_services.startScreenCapture(true);
    });
}

void AppDelegate::observeApplication()
{
    // The program stops being the active one when the focus goes to another application's window.
    // Handing the focus from one of our windows to another (the settings window hidden as the
    // panel opens) can pass through "no window" for a moment: only a lasting loss counts.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_focusLossSettle.start(m_window ? m_window->settlingForLoss(resignActiveSettling) : resignActiveSettling);
    });
    // (X11 has no hiding of a whole application, so there is no will-hide to observe.)
    NotificationCenter::defaultCenter().addObserver(Notifications::windowSizeChanged, this,
                                                    [this](const Notification&) { applyWindowSize(); });
}

void AppDelegate::focusLossSettled()
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        closeMainWindow();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        openMainWindow();
    return true;
}

bool AppDelegate::hasVisibleWindows() const
{
    const auto shows = [](const QWindow* window) {
        return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
    };
    return shows(m_window.get()) || shows(m_settingsWindow.get()) || shows(m_onboardingWindow.get());
}

void AppDelegate::applicationWillTerminate()
{
    if (m_hasTerminated)
        return;
    m_hasTerminated = true;
    m_terminationSteps.clear();
    if (m_clipboardMonitor) {
        m_clipboardMonitor->stop();
        m_terminationSteps << QStringLiteral("clipboardMonitorStopped");
    }
    if (m_services.unregisterHotkeys) {
        m_services.unregisterHotkeys();
        m_terminationSteps << QStringLiteral("hotkeysUnregistered");
    }
    if (m_hotkeyObserver) {
        NotificationCenter::defaultCenter().removeObserver(*m_hotkeyObserver);
        m_hotkeyObserver.reset();
        m_terminationSteps << QStringLiteral("hotkeyObserverRemoved");
    }
    // Copies still only in memory are lost with the process: one more try, then say so.
    m_clipboardStore->writePendingNow();
    if (const int pending = m_clipboardStore->pendingItemCount()) {
        QString cause = m_clipboardStore->writeFailures().cause();
        if (cause.isEmpty())
            cause = EncryptionService::shared().keyFailure();
        if (cause.isEmpty())
            cause = QStringLiteral("the encryption key is not available");
        const QString line = QStringLiteral("[Database] Quitting with %1 copies that are not saved (%2); they are lost")
                                 .arg(pending)
                                 .arg(cause);
        SystemLog::log(line);
        SystemLog::print(line);
        UserNotice::show(QStringLiteral("Copies lost"),
                         QStringLiteral("Pastrelo quit with %1 copies that could not be saved (%2); they are lost.")
                             .arg(pending)
                             .arg(cause));
        m_terminationSteps << QStringLiteral("unsavedCopiesReported");
    }
    // The database connection closes when its manager goes away at process exit.
}

void AppDelegate::closeMainWindow()
{
    if (PrivacyManager::shared().isAuthenticating())
        return;
    stopClickOutsideMonitor();
    m_isSettingsPreviewActive = false;
    if (m_window)
        m_window->hide();
}

void AppDelegate::stopClickOutsideMonitor()
{
    if (m_clickOutsideMonitor == 0)
        return;
    InputMonitor::shared().removeMonitor(m_clickOutsideMonitor);
    m_clickOutsideMonitor = 0;
}

} // namespace pastrelo
