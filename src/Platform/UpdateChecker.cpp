/*
 * Fetches an update feed, picks the entry with the highest version and reports how it compares
 * with the running one. check() vets the address, starts a single request and returns; the reply's
 * signals carry on from there. The redirect and progress handlers may abort the transfer and leave
 * a flag saying why, and onReplyFinished() turns the flags, a network error or the body into a
 * result. The body goes through newestEntry(), which reads RSS or Atom and orders entries with the
 * same comparison that is then applied to the running version. Results leave through
 * finishLater(), from the event loop.
 */
#include "UpdateChecker.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QXmlStreamReader>

#include <vector>

namespace pastrelo {
namespace {

// A version split for comparison. The count of numbers is free, and a build tag after '+' is
// checked but not kept, so "1.2.0+a" and "1.2.0+b" compare equal.
struct ParsedVersion {
    std::vector<qulonglong> numbers;
    QString preRelease; // empty for a release
};

// Dot-separated identifiers of letters, digits and '-', as semantic versioning writes a
// pre-release or build tag.
bool isTag(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Empty parts are kept by the split, so "rc..1" and "rc." are refused.
    for (const QStringView part : text.split(QLatin1Char('.'))) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            const char16_t u = c.unicode();
            const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'-';
            if (!ok)
                return false;
        }
    }
    return true;
}

// Gives nothing unless the whole text is a version: "v1.4.0-rc.2+b7" becomes the numbers 1, 4, 0
// and the pre-release "rc.2". An empty text fails too, since splitting it yields one empty part.
std::optional<ParsedVersion> parseVersion(QString text)
{
    text = text.trimmed();
    // The feed's version is shown to the user: anything long or odd is no version.
    if (text.size() > UpdateChecker::maximumVersionLength)
        return std::nullopt;
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    // The build tag has to go before the dash is looked for, because it may hold dashes itself: in
    // "1.2.0+a-b" the dash starts no pre-release.
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        if (!isTag(QStringView(text).mid(plus + 1)))
            return std::nullopt;
        text.truncate(plus);
    }
    ParsedVersion version;
    // Only the first dash separates; later ones belong to the tag, as in "1.0-rc-1" with the
    // pre-release "rc-1".
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        version.preRelease = text.mid(dash + 1);
        text.truncate(dash);
        if (!isTag(version.preRelease))
            return std::nullopt;
    }
    const QStringList parts = text.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow.
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        for (QChar c : part) {
            // isDigit() also accepts the digits of other scripts, hence the limit to ASCII.
            if (!c.isDigit() || c.unicode() > 0x7f)
                return std::nullopt;
        }
        version.numbers.push_back(part.toULongLong());
    }
    return version;
}

// Pre-release identifiers compare piecewise: numbers numerically and below words.
int comparePreRelease(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // The first differing piece decides: "rc.2" is below "rc.10" because 2 < 10, where comparing
    // text would say the opposite. A run of digits too long for 64 bits fails to convert and is
    // compared as a word.
    for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        bool aNumeric = false;
        bool bNumeric = false;
        const qulonglong na = pa[i].toULongLong(&aNumeric);
        const qulonglong nb = pb[i].toULongLong(&bNumeric);
        if (aNumeric && bNumeric) {
            if (na != nb)
                return na < nb ? -1 : 1;
        } else if (aNumeric != bNumeric) {
            return aNumeric ? -1 : 1;
        } else if (const int c = QString::compare(pa[i], pb[i]); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    // With all shared pieces equal the longer one is higher: "rc" is below "rc.1". Two empty
    // strings, as two releases have, come out equal.
    if (pa.size() == pb.size())
        return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

// Expects the reader on the entry's start element and leaves it on the matching end, whether or
// not the entry is usable. Each branch must consume its child element completely, or the loop
// would descend into it and take its children for the entry's own. When an element is repeated,
// the last one wins.
std::optional<UpdateFeedEntry> readEntry(QXmlStreamReader& xml, bool atom)
{
    UpdateFeedEntry entry;
    QUrl enclosure;
    while (xml.readNextStartElement()) {
        // The local name, without its namespace prefix, so a prefixed version element matches as
        // well.
        const QStringView name = xml.name();
        if (name == QLatin1String("version")) {
            entry.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == QLatin1String("title")) {
            entry.title = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == QLatin1String("link") && atom) {
            const QString rel = xml.attributes().value(QLatin1String("rel")).toString();
            const QUrl href(xml.attributes().value(QLatin1String("href")).toString().trimmed());
            // In Atom a link without rel means the same as "alternate": the entry's page. An
            // enclosure is held back as a substitute.
            if (rel.isEmpty() || rel == QLatin1String("alternate"))
                entry.link = href;
            else if (rel == QLatin1String("enclosure"))
                enclosure = href;
            xml.skipCurrentElement();
        } else if (name == QLatin1String("link")) {
            entry.link = QUrl(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        } else if (name == QLatin1String("enclosure")) {
            enclosure = QUrl(xml.attributes().value(QLatin1String("url")).toString().trimmed());
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The enclosure stands in when the page link is missing or not https. An entry left without an
    // openable address or a readable version is dropped here, so callers can rely on both.
    if (!UpdateChecker::isOpenableDownloadPage(entry.link))
        entry.link = enclosure;
    if (!UpdateChecker::isOpenableDownloadPage(entry.link) || !parseVersion(entry.version))
        return std::nullopt;
    return entry;
}

} // namespace

// Stricter than the rule for the feed's own address: the loopback exception does not apply to what
// the user is sent to.
bool UpdateChecker::isOpenableDownloadPage(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<UpdateCheckResult>();
}

// abort() emits finished() at once, so the reply is disconnected first; otherwise
// onReplyFinished() would run on an object being destroyed.
UpdateChecker::~UpdateChecker()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateChecker::isAcceptableAddress(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (m_allowInsecureLoopback && url.scheme() == QLatin1String("http")) {
        const QHostAddress address(url.host());
        return !address.isNull() && address.isLoopback();
    }
    return false;
}

// Returns false, and emits nothing for this call, while a request is still running. After true the
// result follows through finished(), never before this call has returned.
bool UpdateChecker::check(const QUrl& feedUrl, const QString& currentVersion)
{
    if (m_reply)
        return false;
    m_currentVersion = currentVersion;
    UpdateCheckResult result;
    result.currentVersion = currentVersion;
    if (feedUrl.isEmpty()) {
        result.outcome = UpdateCheckResult::Outcome::noFeedConfigured;
        finishLater(result);
        return true;
    }
    if (!isAcceptableAddress(feedUrl)) {
        result.outcome = UpdateCheckResult::Outcome::insecureFeedAddress;
        result.errorDescription = QStringLiteral("The update feed address must use HTTPS.");
        finishLater(result);
        return true;
    }

    QNetworkRequest request(feedUrl);
    // Under this policy a redirect is followed only once redirectAllowed() is emitted, which the
    // handler below does after checking the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Pastrelo/%1").arg(currentVersion));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    // Cleared for each request, or the reason for an earlier abort would be reported for this one.
    m_insecureRedirect = false;
    m_tooLarge = false;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAcceptableAddress(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            // Set before abort(), which runs onReplyFinished() before it returns.
            m_insecureRedirect = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // The total is -1 when the server states no length, so the bytes received are checked too;
        // a stated length over the limit ends the transfer early.
        if (received > maximumFeedSize || total > maximumFeedSize) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::onReplyFinished);
    return true;
}

void UpdateChecker::finishLater(UpdateCheckResult result)
{
    // With this object as context, a queued call is discarded if the checker is destroyed first.
    QMetaObject::invokeMethod(this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
}

void UpdateChecker::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    // Cleared first, so that check() accepts a new request from here on. The reply is still
    // emitting its signal, hence deleteLater() instead of delete.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    UpdateCheckResult result;
    result.currentVersion = m_currentVersion;
    // The flags are looked at before error(): an aborted reply also carries an error, which would
    // hide the real reason.
    if (m_insecureRedirect) {
        result.outcome = UpdateCheckResult::Outcome::insecureFeedAddress;
        result.errorDescription = QStringLiteral("The update feed redirected to an address without HTTPS.");
    } else if (m_tooLarge) {
        result.outcome = UpdateCheckResult::Outcome::malformedFeed;
        result.errorDescription = QStringLiteral("The update feed is too large.");
    } else if (reply->error() != QNetworkReply::NoError) {
        result.outcome = UpdateCheckResult::Outcome::networkError;
        result.errorDescription = reply->errorString();
    } else {
        // One byte more than allowed is asked for, which tells a body over the limit from one
        // exactly at it.
        const QByteArray body = reply->read(maximumFeedSize + 1);
        const std::optional<UpdateFeedEntry> newest =
            body.size() > maximumFeedSize ? std::nullopt : newestEntry(body);
        // The entry's version has already been parsed once, so the order is missing only when the
        // running version cannot be read.
        const std::optional<int> order =
            newest ? compareVersions(newest->version, m_currentVersion) : std::nullopt;
        if (!newest || !order) {
            result.outcome = UpdateCheckResult::Outcome::malformedFeed;
            result.errorDescription = QStringLiteral("The update feed could not be read.");
        } else {
            result.latestVersion = newest->version;
            result.downloadUrl = newest->link;
            result.outcome = *order > 0 ? UpdateCheckResult::Outcome::updateAvailable
                                        : UpdateCheckResult::Outcome::upToDate;
        }
    }
    finishLater(result);
}

// The highest version wins wherever it stands in the feed; among equal ones the first is kept.
// Unusable entries are passed over, but an XML error anywhere discards the whole document.
std::optional<UpdateFeedEntry> UpdateChecker::newestEntry(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement())
        return std::nullopt;
    const bool atom = xml.name() == QLatin1String("feed");
    if (!atom && xml.name() != QLatin1String("rss"))
        return std::nullopt;

    std::optional<UpdateFeedEntry> newest;
    const auto consider = [&newest](std::optional<UpdateFeedEntry> entry) {
        if (!entry)
            return;
        if (!newest || compareVersions(entry->version, newest->version).value_or(0) > 0)
            newest = std::move(entry);
    };
    while (xml.readNextStartElement()) {
        if (atom && xml.name() == QLatin1String("entry")) {
            consider(readEntry(xml, true));
        } else if (!atom && xml.name() == QLatin1String("channel")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("item"))
                    consider(readEntry(xml, false));
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // Read to the end so that damage after the last entry counts too.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return newest;
}

std::optional<int> UpdateChecker::compareVersions(const QString& a, const QString& b)
{
    const std::optional<ParsedVersion> va = parseVersion(a);
    const std::optional<ParsedVersion> vb = parseVersion(b);
    if (!va || !vb)
        return std::nullopt;
    const std::size_t count = std::max(va->numbers.size(), vb->numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Missing numbers count as zero, so "1.2" equals "1.2.0" and is below "1.2.1".
        const qulonglong x = i < va->numbers.size() ? va->numbers[i] : 0;
        const qulonglong y = i < vb->numbers.size() ? vb->numbers[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal numbers a release is above its pre-releases: "1.2.0" is newer than "1.2.0-rc.1".
    if (va->preRelease.isEmpty() != vb->preRelease.isEmpty())
        return va->preRelease.isEmpty() ? 1 : -1;
    return comparePreRelease(va->preRelease, vb->preRelease);
}

} // namespace pastrelo
