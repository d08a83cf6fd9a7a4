#pragma once

#include <QObject>

#include <functional>

namespace pastrelo {

// The program's last known view of the two permissions it needs: accessibility (to post the
// paste keystroke) and screen recording (to capture screen regions). The flags change only
// through checkPermissions(), a granted request or the setters, and signal only on a change.
// It never polls or waits for a grant. Main thread only.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAccessibilityGranted READ isAccessibilityGranted WRITE setAccessibilityGranted
                   NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool isScreenRecordingGranted READ isScreenRecordingGranted WRITE setScreenRecordingGranted
                   NOTIFY screenRecordingGrantedChanged)

public:
    // The platform's answers; system() uses Platform/Permissions.
    struct Backend {
        std::function<bool()> isAccessibilityTrusted;
        std::function<bool()> requestAccessibility;   // may show a system prompt; returns trust
        std::function<bool()> hasScreenCaptureAccess;
        std::function<void()> requestScreenCaptureAccess;
        std::function<bool()> openAccessibilityPane;   // false when it could not be opened
        std::function<bool()> openScreenRecordingPane;
        std::function<bool()> openPrivacyPane;         // the fallback of both
        static Backend system();
    };

    // Created on first use with the system backend, owned by the application object.
    static PermissionManager& shared();

    // Both flags start false, then checkPermissions() runs.
    explicit PermissionManager(Backend backend, QObject* parent = nullptr);

    bool isAccessibilityGranted() const { return m_accessibilityGranted; }
    bool isScreenRecordingGranted() const { return m_screenRecordingGranted; }
    void setAccessibilityGranted(bool granted);
    void setScreenRecordingGranted(bool granted);

    Q_INVOKABLE void checkPermissions();
    // Asks the system; opens the settings pane when the permission is missing. A refusal does
    // not clear a flag.
    Q_INVOKABLE void requestAccessibility();
    Q_INVOKABLE void requestScreenRecording();
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void openScreenRecordingSettings();

Q_SIGNALS:
    void accessibilityGrantedChanged(bool granted);
    void screenRecordingGrantedChanged(bool granted);

private:
    void openPane(const std::function<bool()>& pane);

    Backend m_backend;
    bool m_accessibilityGranted = false;
    bool m_screenRecordingGranted = false;
};

} // namespace pastrelo
