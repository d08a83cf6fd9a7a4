#include "AboutSettingsModel.h"

#include "Core/System/AppEnvironment.h"
#include "Core/Update/UpdateManager.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

namespace pastrelo {
namespace {

// What the rest of the query may hold unencoded: the query's own characters beside the
// unreserved ones.
const QByteArray queryAllowed = QByteArrayLiteral("!$&'()*+,;=:@/?");

std::optional<QUrl> urlFrom(const QByteArray& encoded)
{
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

AboutSettingsModel::Services AboutSettingsModel::Services::system()
{
    return Services{
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        // Nothing here is installed from a store with a receipt.
        [] { return std::optional<QString>(); },
    };
}

QString AboutSettingsModel::homePage() { return QStringLiteral(PASTRELO_HOME_PAGE); }
QString AboutSettingsModel::xHandle() { return QStringLiteral(PASTRELO_X_HANDLE); }
QString AboutSettingsModel::xProfile() { return QStringLiteral(PASTRELO_X_PROFILE); }
QString AboutSettingsModel::appStoreId() { return QStringLiteral(PASTRELO_APP_STORE_ID); }
QString AboutSettingsModel::footnote() { return QStringLiteral(PASTRELO_ABOUT_FOOTNOTE); }

AboutSettingsModel::AboutSettingsModel(QObject* parent)
    : AboutSettingsModel(UpdateManager::shared(), AppEnvironment::shared(), Services::system(), parent)
{
}

AboutSettingsModel::AboutSettingsModel(UpdateManager& updates, const AppEnvironment& environment, Services services,
                                       QObject* parent)
    : QObject(parent)
    , m_updates(&updates)
    , m_versionText(QStringLiteral("Version %1 (Build %2)").arg(environment.appVersion(), environment.buildNumber()))
    , m_services(std::move(services))
    , m_isAppStoreInstall(isAppStoreInstall(m_services.appStoreReceiptPath ? m_services.appStoreReceiptPath()
                                                                           : std::nullopt))
{
    connect(&updates, &UpdateManager::automaticallyChecksForUpdatesChanged, this,
            &AboutSettingsModel::automaticallyChecksForUpdatesChanged);
}

QUrl AboutSettingsModel::iconSource()
{
    const QString resource = QStringLiteral(":/Pastrelo/artwork/AppIcon.svg");
    return QFile::exists(resource) ? QUrl(QStringLiteral("qrc") + resource) : QUrl();
}

QString AboutSettingsModel::versionText() const
{
    return m_versionText;
}

QString AboutSettingsModel::followSubtitle()
{
    return QStringLiteral("Follow %1 on X for news and updates.").arg(xHandle());
}

bool AboutSettingsModel::automaticallyChecksForUpdates() const
{
    return m_updates && m_updates->automaticallyChecksForUpdates();
}

void AboutSettingsModel::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (m_updates)
        m_updates->setAutomaticallyChecksForUpdates(enabled);
}

void AboutSettingsModel::checkForUpdates()
{
    if (m_updates)
        m_updates->checkForUpdates();
}

bool AboutSettingsModel::isAppStoreInstall(const std::optional<QString>& receiptPath)
{
    return receiptPath && !receiptPath->isEmpty() && QFileInfo::exists(*receiptPath);
}

QByteArray AboutSettingsModel::queryEncoded(const QString& text)
{
    return QUrl::toPercentEncoding(text, queryAllowed);
}

std::optional<QUrl> AboutSettingsModel::websiteUrl()
{
    return urlFrom(homePage().toUtf8());
}

std::optional<QUrl> AboutSettingsModel::xProfileUrl()
{
    return urlFrom(xProfile().toUtf8());
}

std::optional<QUrl> AboutSettingsModel::rateUrl()
{
    return urlFrom("macappstore://apps.apple.com/app/id" + appStoreId().toUtf8() + "?action=write-review");
}

std::optional<QUrl> AboutSettingsModel::redditShareUrl()
{
    // The home page goes in as it stands; title and text are encoded.
    return urlFrom("https://www.reddit.com/submit?url=" + homePage().toUtf8() + "&title=" + queryEncoded(shareTitle)
                   + "&text=" + queryEncoded(shareText));
}

std::optional<QUrl> AboutSettingsModel::facebookShareUrl()
{
    return urlFrom("https://www.facebook.com/sharer/sharer.php?u=" + homePage().toUtf8()
                   + "&quote=" + queryEncoded(shareText));
}

void AboutSettingsModel::open(const std::optional<QUrl>& url)
{
    // No feedback either way.
    if (url && m_services.openUrl)
        m_services.openUrl(*url);
}

void AboutSettingsModel::openWebsite() { open(websiteUrl()); }
void AboutSettingsModel::followOnX() { open(xProfileUrl()); }
void AboutSettingsModel::rateApp() { open(rateUrl()); }
void AboutSettingsModel::shareOnReddit() { open(redditShareUrl()); }
void AboutSettingsModel::shareOnFacebook() { open(facebookShareUrl()); }

} // namespace pastrelo
