#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace pastrelo {

class DeviceAuthenticator;

// Guards masked sensitive items: asks the device owner to authenticate, and remembers which
// items were unlocked during the current opening of the panel. Also answers the capture
// pipeline's two questions about a copy: may it be recorded, and is its text sensitive.
class PrivacyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    Q_PROPERTY(int sessionRevision READ sessionRevision NOTIFY sessionRevisionChanged)
public:
    using Completion = std::function<void(bool)>;
    // Runs a function once after a delay unless the context object is gone by then.
    using Scheduler = std::function<void(std::chrono::milliseconds, QObject* context, std::function<void()>)>;
    using WindowTest = std::function<bool(const QWindow*)>;

    // Time the panel stays protected after a prompt, so that the focus changes it caused settle.
    static constexpr std::chrono::milliseconds settlingPause{400};

    static PrivacyManager& shared();

    explicit PrivacyManager(QObject* parent = nullptr);
    ~PrivacyManager() override;

    // True from the start of an authenticateUser call until it completes, pause included.
    // While true the panel refuses to hide.
    bool isAuthenticating() const { return m_isAuthenticating; }

    // Asks the user to prove they own the device, showing the reason text ("paste sensitive
    // clipboard content"). Main thread. The completion gets true when they did; it is skipped
    // when the context object is destroyed before then. When authentication cannot be done
    // here at all the completion runs before this returns, with false.
    void authenticateUser(const QString& reason, QObject* context, Completion completion);
    void authenticateUser(const QString& reason, Completion completion) { authenticateUser(reason, nullptr, std::move(completion)); }

    bool isItemAuthenticated(const QUuid& id) const { return m_authenticatedItemIDs.contains(id); }
    void markItemAuthenticated(const QUuid& id);
    void unmarkItemAuthenticated(const QUuid& id);

    // Locks everything unlocked so far; called each time the panel opens. Also starts a new
    // session revision, so cards mask again whatever they revealed in the previous opening.
    void resetSessionAuth();
    int sessionRevision() const { return m_sessionRevision; }

    // False while history is off, or when the source's identifier is in the exclusion list
    // (exact, case-sensitive); a copy without a source is recorded whenever history is on.
    bool canRecord(const std::optional<QString>& sourceAppBundleId) const;
    // With detection on: a password-manager source, or text the detector flags. With detection
    // off, never.
    bool containsSensitiveContent(const QString& text, const std::optional<QString>& sourceBundleId) const;
    // The same with the detection switch given: keeps no state and reads no settings, so it is
    // safe on any thread.
    static bool containsSensitiveContent(bool detection, const QString& text,
                                         const std::optional<QString>& sourceBundleId);

    // Seams. The default authenticator checks the user's password through PAM; it is created
    // on first use.
    void setAuthenticator(std::unique_ptr<DeviceAuthenticator> authenticator);
    DeviceAuthenticator& authenticator();
    void setScheduler(Scheduler scheduler);
    // Which windows are the clipboard panel, for handing the focus back after a prompt.
    void setPanelWindowTest(WindowTest test);

Q_SIGNALS:
    void isAuthenticatingChanged();
    void sessionRevisionChanged();
    // An item was unlocked or locked again (the history's search looks at its text only while unlocked).
    void unlockedItemsChanged();

private:
    void setAuthenticating(bool value);
    void handBackFocus(const QPointer<QWindow>& keyWindow);

    bool m_isAuthenticating = false;
    QSet<QUuid> m_authenticatedItemIDs;
    int m_sessionRevision = 0;

    std::unique_ptr<DeviceAuthenticator> m_authenticator;
    Scheduler m_scheduler;
    WindowTest m_isPanelWindow;
};

} // namespace pastrelo
