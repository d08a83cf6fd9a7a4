#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;


namespace pastrelo {

// What one update check found.
struct UpdateCheckResult {
    enum class Outcome {
        updateAvailable,
        upToDate,
        noFeedConfigured,
        insecureFeedAddress, // not https (redirects included)
        networkError,
        malformedFeed,
    };
    Outcome outcome = Outcome::noFeedConfigured;
    QString currentVersion;
    QString latestVersion;  // set when the feed was read
    QUrl downloadUrl;       // the newest entry's link, for the user to open
    QString errorDescription;
};

// One entry of an update feed.
struct UpdateFeedEntry {
    QString title;
    QString version;
    QUrl link;
};

// Check-only updates: reads an RSS 2.0 or Atom feed over HTTPS (certificates verified, no
// exceptions), picks the entry with the highest version and compares it with ours. It never
// downloads or runs anything but the feed itself: the result only names a download page.
//
// Feed entries: an RSS <item> or Atom <entry> with a <version> child element (any namespace)
// and a link, RSS <link>text</link> or <enclosure url=".."/>, Atom <link href=".."/>; links
// must be https, since the user's desktop opens them. Entries without both are skipped.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Starts a check; the result comes through finished(), always on a later turn of the event
    // loop. False (and no signal) when a check is already running.
    bool check(const QUrl& feedUrl, const QString& currentVersion);
    bool isChecking() const { return m_reply != nullptr; }

    // Tests only: also accept plain http when the host is a loopback address.
    void setAllowInsecureLoopbackForTesting(bool allow) { m_allowInsecureLoopback = allow; }

    static constexpr qint64 maximumFeedSize = 1024 * 1024;
    static constexpr int transferTimeoutMs = 20000;
    // Longer feed versions are malformed: the version is shown in the update dialog.
    static constexpr qsizetype maximumVersionLength = 40;

    bool isAcceptableAddress(const QUrl& url) const;
    // A page the desktop may open for the user: https with a host, nothing else.
    static bool isOpenableDownloadPage(const QUrl& url);

    // The newest entry of a feed document; none when the document is not a well-formed feed
    // or holds no usable entry.
    static std::optional<UpdateFeedEntry> newestEntry(const QByteArray& document);
    // Negative, zero or positive as a is older than, the same as or newer than b; none when
    // either is not a version ("1.2", "v1.2.3", "2.0.0-beta.1"; a pre-release sorts before
    // its release; build metadata after '+' is ignored; tags are letters, digits, '-' and
    // dots; at most maximumVersionLength characters).
    static std::optional<int> compareVersions(const QString& a, const QString& b);

Q_SIGNALS:
    void finished(const pastrelo::UpdateCheckResult& result);

private:
    void finishLater(UpdateCheckResult result);
    void onReplyFinished();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_currentVersion;
    bool m_allowInsecureLoopback = false;
    bool m_insecureRedirect = false;
    bool m_tooLarge = false;
};

} // namespace pastrelo

Q_DECLARE_METATYPE(pastrelo::UpdateCheckResult)
