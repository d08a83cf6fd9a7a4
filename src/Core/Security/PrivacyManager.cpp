/*
 * Runs device owner authentication, decides whether copied content may be recorded or counts as
 * sensitive, and keeps the set of items unlocked in this session. A prompt goes from
 * authenticateUser() to the authenticator, then through handBackFocus() and the scheduler to the
 * caller's completion. A granted prompt unlocks no item by itself: that takes a call to
 * markItemAuthenticated(). The recording and sensitivity checks use neither the prompt nor the
 * unlocked set.
 */
#include "PrivacyManager.h"

#include "Core/Clipboard/ClipboardClassifier.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Platform/DeviceAuthenticator.h"
#include "Platform/PamAuthenticator.h"
#include "Platform/SystemLog.h"
#include "Repositories/SettingsRepository.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace pastrelo {

PrivacyManager& PrivacyManager::shared()
{
    static PrivacyManager manager;
    return manager;
}

PrivacyManager::PrivacyManager(QObject* parent)
    : QObject(parent)
    , m_scheduler([](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        // With `context` given, Qt drops the pending call if that object is destroyed before the
        // delay ends.
        QTimer::singleShot(delay, context, std::move(work));
    })
    , m_isPanelWindow([](const QWindow* window) { return window->inherits("pastrelo::ClipboardPanel"); })
{
    // End running checks and close their dialogs while the application can still do so.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_authenticator.reset(); });
}

PrivacyManager::~PrivacyManager()
{
    // Without the application its windows cannot be closed; the process is ending anyway.
    if (!QCoreApplication::instance())
        (void)m_authenticator.release();
}

void PrivacyManager::setAuthenticator(std::unique_ptr<DeviceAuthenticator> authenticator)
{
    m_authenticator = std::move(authenticator);
}

// Built on first use, so an authenticator passed to setAuthenticator() beforehand keeps the PAM
// one from being created. After a null one, the next call builds the PAM one again.
DeviceAuthenticator& PrivacyManager::authenticator()
{
    if (!m_authenticator)
        m_authenticator = std::make_unique<PamAuthenticator>();
    return *m_authenticator;
}

void PrivacyManager::setScheduler(Scheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void PrivacyManager::setPanelWindowTest(WindowTest test)
{
    m_isPanelWindow = std::move(test);
}

void PrivacyManager::setAuthenticating(bool value)
{
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    Q_EMIT isAuthenticatingChanged();
}

// The completion runs before this returns when authentication is unavailable, otherwise after the
// result and the settling pause; callers must cope with both.
void PrivacyManager::authenticateUser(const QString& reason, QObject* context, Completion completion)
{
    // Not tested first: a second prompt may start while one runs; whichever ends first clears it.
    setAuthenticating(true);

    const bool hasContext = context != nullptr;
    // A null guard alone could mean "no context given" or "context destroyed since"; `hasContext`
    // tells them apart, and only the second drops the completion.
    QPointer<QObject> guard(context);
    auto complete = [hasContext, guard, completion = std::move(completion)](bool granted) {
        if (hasContext && !guard)
            return;
        if (completion)
            completion(granted);
    };

    DeviceAuthenticator& device = authenticator();
    QString why;
    if (!device.canEvaluate(&why)) {
        SystemLog::log(QStringLiteral("[PrivacyManager] Device owner authentication unavailable: %1").arg(why));
        setAuthenticating(false);
        complete(false);
        return;
    }

    // Taken before the prompt starts, since its dialog may take the focus.
    const QPointer<QWindow> keyWindow(QGuiApplication::focusWindow());
    device.evaluate(reason, [this, keyWindow, complete](const AuthenticationResult& result) {
        if (!result.succeeded()) {
            SystemLog::log(
                QStringLiteral("[PrivacyManager] Authentication failed or cancelled: %1").arg(result.errorDescription));
        }
        handBackFocus(keyWindow);
        // Copied out because `result` is only a reference, and the scheduled work runs after this
        // callback has returned.
        const bool granted = result.succeeded();
        m_scheduler(settlingPause, this, [this, granted, complete] {
            // Cleared before the completion runs, so a completion that starts another prompt does
            // not have its flag cleared here.
            setAuthenticating(false);
            complete(granted);
        });
    });
}

// Prefers the window focused before the prompt; if that is gone or hidden, the first visible
// window that passes the panel test.
void PrivacyManager::handBackFocus(const QPointer<QWindow>& keyWindow)
{
    QWindow* target = nullptr;
    if (keyWindow && keyWindow->isVisible()) {
        target = keyWindow.data();
    } else {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows) {
            if (window->isVisible() && m_isPanelWindow && m_isPanelWindow(window)) {
                target = window;
                break;
            }
        }
    }
    // On X11 activating a window is what activates the application; with no window of ours
    // on screen there is nothing to bring forward.
    if (target) {
        target->requestActivate();
        target->raise();
    }
}

// Loads the settings at each call. An unknown source is recorded while history is on. Exclusion is
// by exact case: excluding "org.example.App" does not cover "org.example.app".
bool PrivacyManager::canRecord(const std::optional<QString>& sourceAppBundleId) const
{
    const AppSettings settings = SettingsRepository::shared().load();
    if (!settings.enableHistory)
        return false;
    if (!sourceAppBundleId)
        return true;
    return !settings.excludedBundleIdentifiers.contains(*sourceAppBundleId, Qt::CaseSensitive);
}

bool PrivacyManager::containsSensitiveContent(const QString& text, const std::optional<QString>& sourceBundleId) const
{
    return containsSensitiveContent(SettingsRepository::shared().load().sensitiveContentDetection, text, sourceBundleId);
}

// A password manager as source makes the content sensitive whatever the text; the detector sees
// only text from other or unknown sources.
bool PrivacyManager::containsSensitiveContent(bool detection, const QString& text,
                                              const std::optional<QString>& sourceBundleId)
{
    if (!detection)
        return false;
    if (sourceBundleId && ClipboardClassifier::isPasswordManagerBundleId(sourceBundleId))
        return true;
    return SensitiveDataDetector::containsSensitiveData(text);
}

void PrivacyManager::markItemAuthenticated(const QUuid& id)
{
    if (m_authenticatedItemIDs.contains(id))
        return;
    m_authenticatedItemIDs.insert(id);
    Q_EMIT unlockedItemsChanged();
}

void PrivacyManager::unmarkItemAuthenticated(const QUuid& id)
{
    if (m_authenticatedItemIDs.remove(id))
        Q_EMIT unlockedItemsChanged();
}

void PrivacyManager::resetSessionAuth()
{
    m_authenticatedItemIDs.clear();
    // Rises even when no item was unlocked, so each reset is seen as a new revision.
    ++m_sessionRevision;
    Q_EMIT sessionRevisionChanged();
}

} // namespace pastrelo
