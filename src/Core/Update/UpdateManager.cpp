#include "UpdateManager.h"

#include "Core/System/AppEnvironment.h"
#include "Platform/PlainTextWidgets.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace pastrelo {

using Outcome = UpdateCheckResult::Outcome;

UpdateManager& UpdateManager::shared()
{
    static QPointer<UpdateManager> instance;
    if (!instance)
        instance = new UpdateManager(UserDefaults::standard(), AppEnvironment::shared().appVersion(),
                                     QCoreApplication::instance());
    return *instance;
}

UpdateManager::UpdateManager(UserDefaults& defaults, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_currentVersion(std::move(currentVersion))
    , m_presenter(&UpdateManager::showDialog)
    , m_clock(&QDateTime::currentDateTimeUtc)
{
    connect(&m_checker, &UpdateChecker::finished, this, &UpdateManager::onFinished);
    // Hourly look at the clock, so a sleeping machine still checks soon after a day has passed.
    m_timer.setInterval(60 * 60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &UpdateManager::checkIfDue);
}

bool UpdateManager::automaticallyChecksForUpdates() const
{
    return m_defaults.boolean(automaticChecksKey).value_or(true);
}

void UpdateManager::setAutomaticallyChecksForUpdates(bool enabled)
{
    const bool changed = enabled != automaticallyChecksForUpdates();
    m_defaults.setBoolean(automaticChecksKey, enabled);
    if (!changed)
        return;
    Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    if (enabled && m_started)
        checkIfDue();
}

QUrl UpdateManager::feedUrl() const
{
    return QUrl(m_defaults.string(feedUrlKey).value_or(QString()).trimmed(), QUrl::StrictMode);
}

void UpdateManager::checkForUpdates()
{
    if (m_checker.isChecking()) {
        // An automatic check is under way: show its result instead.
        m_userWaiting = true;
        return;
    }
    m_userWaiting = true;
    m_checker.check(feedUrl(), m_currentVersion);
}

void UpdateManager::startAutomaticChecks()
{
    m_started = true;
    m_timer.start();
    checkIfDue();
}

void UpdateManager::checkIfDue()
{
    if (!automaticallyChecksForUpdates() || m_checker.isChecking() || feedUrl().isEmpty())
        return;
    if (const std::optional<double> last = m_defaults.number(lastCheckKey)) {
        const qint64 elapsed = static_cast<qint64>(m_clock().toSecsSinceEpoch() - *last);
        // A clock set back makes elapsed negative: check then too.
        if (elapsed >= 0 && elapsed < checkIntervalSeconds)
            return;
    }
    m_checker.check(feedUrl(), m_currentVersion);
}

void UpdateManager::onFinished(const UpdateCheckResult& result)
{
    const bool userInitiated = std::exchange(m_userWaiting, false);
    if (result.outcome != Outcome::noFeedConfigured)
        m_defaults.setNumber(lastCheckKey, static_cast<double>(m_clock().toSecsSinceEpoch()));
    if (!userInitiated && !result.errorDescription.isEmpty())
        SystemLog::log(QStringLiteral("[UpdateManager] Automatic update check failed: %1").arg(result.errorDescription));
    Q_EMIT checkFinished(result, userInitiated);
    if (userInitiated || result.outcome == Outcome::updateAvailable)
        m_presenter(dialogContent(result));
}

UpdateDialogContent UpdateManager::dialogContent(const UpdateCheckResult& result)
{
    UpdateDialogContent content;
    content.title = QStringLiteral("Software Update");
    switch (result.outcome) {
    case Outcome::updateAvailable:
        content.message = QStringLiteral("A new version of Pastrelo is available!");
        content.informativeText = QStringLiteral("Pastrelo %1 is available; you have %2. "
                                                 "Open the download page to get it.")
                                      .arg(result.latestVersion, result.currentVersion);
        if (UpdateChecker::isOpenableDownloadPage(result.downloadUrl))
            content.downloadUrl = result.downloadUrl;
        break;
    case Outcome::upToDate:
        content.message = QStringLiteral("You're up to date!");
        content.informativeText =
            QStringLiteral("Pastrelo %1 is currently the newest version available.").arg(result.currentVersion);
        break;
    case Outcome::noFeedConfigured:
        content.isError = true;
        content.message = QStringLiteral("Update checks are not set up.");
        content.informativeText = QStringLiteral("No update feed address is configured for this installation.");
        break;
    case Outcome::insecureFeedAddress:
    case Outcome::networkError:
    case Outcome::malformedFeed:
        content.isError = true;
        content.message = QStringLiteral("The update check failed.");
        content.informativeText = result.errorDescription;
        break;
    }
    return content;
}

void UpdateManager::showDialog(const UpdateDialogContent& content)
{
    auto* box = new QMessageBox(content.isError ? QMessageBox::Warning : QMessageBox::Information, content.title,
                                content.message, QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(content.informativeText);
    // The texts carry the feed's words: as typed, with no live links.
    setPlainTextOnly(*box);
    // Only a web page reaches the desktop's opener, whatever scheme the feed named.
    if (UpdateChecker::isOpenableDownloadPage(content.downloadUrl)) {
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        const QUrl url = content.downloadUrl;
        connect(open, &QPushButton::clicked, box, [url] { QDesktopServices::openUrl(url); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace pastrelo
