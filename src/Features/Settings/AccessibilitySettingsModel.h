#pragma once

#include "SettingsPaneModel.h"

#include <QPointer>

namespace pastrelo {

class PermissionManager;

// The Accessibility pane: assistive auto-insert (the same setting as the General pane's
// auto-paste switch) and the accessibility permission that posting the paste keystroke needs.
// The permission row follows the permission manager's published state; it is re-read each time
// the pane appears.
class AccessibilitySettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool assistiveAutoInsert READ assistiveAutoInsert WRITE setAssistiveAutoInsert NOTIFY settingsChanged)
    Q_PROPERTY(bool isAccessibilityGranted READ isAccessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(QString permissionSubtitle READ permissionSubtitle NOTIFY accessibilityGrantedChanged)

public:
    // On the program's permission manager.
    explicit AccessibilitySettingsModel(QObject* parent = nullptr);
    explicit AccessibilitySettingsModel(PermissionManager& permissions, QObject* parent = nullptr);

    // Saved on every write, changed or not; turning it on without the permission asks for it.
    bool assistiveAutoInsert() const { return settings().assistiveAutoInsert; }
    void setAssistiveAutoInsert(bool enabled);

    bool isAccessibilityGranted() const;
    QString permissionSubtitle() const;

    // The pane is on screen: the permissions are read afresh.
    Q_INVOKABLE void appeared();
    // "Grant Permission".
    Q_INVOKABLE void grantPermission();

Q_SIGNALS:
    void accessibilityGrantedChanged();

private:
    QPointer<PermissionManager> m_permissions;
};

} // namespace pastrelo
