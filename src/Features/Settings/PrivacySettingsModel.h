#pragma once

#include "SettingsPaneModel.h"

#include <QPointer>
#include <QStringList>

#include <optional>

namespace pastrelo {

class ClipboardStore;
class PrivacyManager;

// The Privacy pane: how long the history is kept, how sensitive copies are treated, and
// clearing the history. Changes that weaken the guard on sensitive content (and any change of
// the guard itself) are applied only after the device owner has authenticated; a refusal
// leaves the stored record as it was. While a prompt is open the three sensitive controls take
// no changes. The prompt's answer belongs to this pane: once the pane is closed or gone it
// applies nothing.
class PrivacySettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QStringList autoDeleteChoices READ autoDeleteChoices CONSTANT)
    Q_PROPERTY(int autoDeleteIndex READ autoDeleteIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool sensitiveContentDetection READ sensitiveContentDetection WRITE setSensitiveContentDetection
                   NOTIFY settingsChanged)
    Q_PROPERTY(QStringList sensitiveActionChoices READ sensitiveActionChoices CONSTANT)
    Q_PROPERTY(int sensitiveActionIndex READ sensitiveActionIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString sensitiveActionSubtitle READ sensitiveActionSubtitle NOTIFY settingsChanged)
    Q_PROPERTY(bool requireAuthForSensitiveContent READ requireAuthForSensitiveContent WRITE
                   setRequireAuthForSensitiveContent NOTIFY settingsChanged)
    Q_PROPERTY(bool showsSensitiveAction READ showsSensitiveAction NOTIFY settingsChanged)
    Q_PROPERTY(bool showsRequireAuth READ showsRequireAuth NOTIFY settingsChanged)
    Q_PROPERTY(bool isAuthenticatingSetting READ isAuthenticatingSetting NOTIFY isAuthenticatingSettingChanged)
    Q_PROPERTY(bool showConfirmClear READ showConfirmClear NOTIFY showConfirmClearChanged)

public:
    // On the program's privacy manager.
    explicit PrivacySettingsModel(QObject* parent = nullptr);
    explicit PrivacySettingsModel(PrivacyManager& privacy, QObject* parent = nullptr);

    QObject* store() const;
    void setStore(QObject* store);
    void setStore(ClipboardStore* store);

    // Retention: unprotected. The capture pipeline applies it; the pane deletes nothing.
    static QStringList autoDeleteChoices();
    int autoDeleteIndex() const;
    Q_INVOKABLE void chooseAutoDelete(int index);

    bool sensitiveContentDetection() const { return settings().sensitiveContentDetection; }
    void setSensitiveContentDetection(bool enabled);

    static QStringList sensitiveActionChoices();
    int sensitiveActionIndex() const;
    void setSensitiveContentAction(SensitiveContentAction action);
    Q_INVOKABLE void chooseSensitiveAction(int index);
    QString sensitiveActionSubtitle() const;

    bool requireAuthForSensitiveContent() const { return settings().requireAuthForSensitiveContent; }
    void setRequireAuthForSensitiveContent(bool required);

    // The action row while detection is on; the requirement row while the action masks.
    // A hidden requirement keeps its value and stays in force.
    bool showsSensitiveAction() const;
    bool showsRequireAuth() const;

    bool isAuthenticatingSetting() const { return m_authenticating; }

    // Which changes ask first, and the reason the prompt shows; none means the change is free.
    static std::optional<QString> detectionChangeReason(const AppSettings& current, bool enabled);
    static std::optional<QString> actionChangeReason(const AppSettings& current, SensitiveContentAction action);
    static std::optional<QString> requirementChangeReason(bool required);

    // "Clear History...": asks for confirmation; only confirmClear() clears.
    bool showConfirmClear() const { return m_showConfirmClear; }
    Q_INVOKABLE void requestClear();
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void cancelClear();

Q_SIGNALS:
    void storeChanged();
    void isAuthenticatingSettingChanged();
    void showConfirmClearChanged();

private:
    template <typename T>
    void protectedChange(T AppSettings::*field, T value, const std::optional<QString>& reason);
    void setAuthenticating(bool authenticating);
    void setShowConfirmClear(bool shown);

    PrivacyManager& m_privacy;
    QPointer<ClipboardStore> m_store;
    bool m_authenticating = false;
    bool m_showConfirmClear = false;
};

} // namespace pastrelo
