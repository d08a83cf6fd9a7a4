#include "PrivacySettingsModel.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Security/PrivacyManager.h"

namespace pastrelo {

PrivacySettingsModel::PrivacySettingsModel(QObject* parent)
    : PrivacySettingsModel(PrivacyManager::shared(), parent)
{
}

PrivacySettingsModel::PrivacySettingsModel(PrivacyManager& privacy, QObject* parent)
    : SettingsPaneModel(parent)
    , m_privacy(privacy)
{
}

QObject* PrivacySettingsModel::store() const
{
    return m_store.data();
}

void PrivacySettingsModel::setStore(QObject* store)
{
    setStore(qobject_cast<ClipboardStore*>(store));
}

void PrivacySettingsModel::setStore(ClipboardStore* store)
{
    if (m_store == store)
        return;
    m_store = store;
    Q_EMIT storeChanged();
}

QStringList PrivacySettingsModel::autoDeleteChoices()
{
    QStringList texts;
    for (AutoDeleteHistory period : allAutoDeleteHistories)
        texts.append(label(period));
    return texts;
}

int PrivacySettingsModel::autoDeleteIndex() const
{
    return choiceIndex(allAutoDeleteHistories, settings().autoDeleteHistory);
}

void PrivacySettingsModel::chooseAutoDelete(int index)
{
    if (const std::optional<AutoDeleteHistory> period = choiceAt(allAutoDeleteHistories, index))
        change(&AppSettings::autoDeleteHistory, *period);
}

QStringList PrivacySettingsModel::sensitiveActionChoices()
{
    QStringList texts;
    for (SensitiveContentAction action : allSensitiveContentActions)
        texts.append(rawValue(action));
    return texts;
}

int PrivacySettingsModel::sensitiveActionIndex() const
{
    return choiceIndex(allSensitiveContentActions, settings().sensitiveContentAction);
}

QString PrivacySettingsModel::sensitiveActionSubtitle() const
{
    if (settings().requireAuthForSensitiveContent)
        return QStringLiteral("Action to take when sensitive data is found. (Protected by your password)");
    return QStringLiteral("Action to take when sensitive data is found.");
}

bool PrivacySettingsModel::showsSensitiveAction() const
{
    return settings().sensitiveContentDetection;
}

bool PrivacySettingsModel::showsRequireAuth() const
{
    const SensitiveContentAction action = settings().sensitiveContentAction;
    return settings().sensitiveContentDetection
        && (action == SensitiveContentAction::hide || action == SensitiveContentAction::showFirstThree);
}

std::optional<QString> PrivacySettingsModel::detectionChangeReason(const AppSettings& current, bool enabled)
{
    // Turning detection on only strengthens the guard.
    if (!enabled && current.requireAuthForSensitiveContent)
        return QStringLiteral("disable sensitive content detection");
    return std::nullopt;
}

std::optional<QString> PrivacySettingsModel::actionChangeReason(const AppSettings& current,
                                                                SensitiveContentAction action)
{
    if (!current.requireAuthForSensitiveContent)
        return std::nullopt;
    if (action == SensitiveContentAction::show)
        return QStringLiteral("change sensitive content setting to Show (unmasked)");
    return QStringLiteral("change sensitive content protection setting");
}

std::optional<QString> PrivacySettingsModel::requirementChangeReason(bool required)
{
    return required ? QStringLiteral("enable the password requirement")
                    : QStringLiteral("disable the password requirement");
}

void PrivacySettingsModel::setSensitiveContentDetection(bool enabled)
{
    protectedChange(&AppSettings::sensitiveContentDetection, enabled, detectionChangeReason(settings(), enabled));
}

void PrivacySettingsModel::setSensitiveContentAction(SensitiveContentAction action)
{
    protectedChange(&AppSettings::sensitiveContentAction, action, actionChangeReason(settings(), action));
}

void PrivacySettingsModel::chooseSensitiveAction(int index)
{
    if (const std::optional<SensitiveContentAction> action = choiceAt(allSensitiveContentActions, index))
        setSensitiveContentAction(*action);
}

void PrivacySettingsModel::setRequireAuthForSensitiveContent(bool required)
{
    protectedChange(&AppSettings::requireAuthForSensitiveContent, required, requirementChangeReason(required));
}

template <typename T>
void PrivacySettingsModel::protectedChange(T AppSettings::*field, T value, const std::optional<QString>& reason)
{
    // One prompt at a time from this pane; the control keeps showing the stored value.
    if (isClosed() || m_authenticating || settings().*field == value)
        return;
    if (!reason) {
        change(field, value);
        return;
    }
    setAuthenticating(true);
    // Bound to this pane: dropped when it is gone, ignored once it is closed.
    m_privacy.authenticateUser(*reason, this, [this, field, value](bool granted) {
        if (isClosed())
            return;
        setAuthenticating(false);
        if (granted)
            change(field, value);
        else
            Q_EMIT settingsChanged(); // every control shows the stored value again
    });
}

void PrivacySettingsModel::setAuthenticating(bool authenticating)
{
    if (m_authenticating == authenticating)
        return;
    m_authenticating = authenticating;
    Q_EMIT isAuthenticatingSettingChanged();
}

void PrivacySettingsModel::requestClear()
{
    if (!isClosed())
        setShowConfirmClear(true);
}

void PrivacySettingsModel::confirmClear()
{
    if (isClosed() || !m_showConfirmClear)
        return;
    setShowConfirmClear(false);
    // Unpinned favourites go too; pinned items stay.
    if (m_store)
        m_store->clearAll();
}

void PrivacySettingsModel::cancelClear()
{
    setShowConfirmClear(false);
}

void PrivacySettingsModel::setShowConfirmClear(bool shown)
{
    if (m_showConfirmClear == shown)
        return;
    m_showConfirmClear = shown;
    Q_EMIT showConfirmClearChanged();
}

} // namespace pastrelo
