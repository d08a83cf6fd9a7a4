#include "EngagementPrompt.h"

namespace pastrelo::EngagementPrompt {
namespace {

std::optional<QUrl> parsed(const QByteArray& link)
{
    const QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

QString websiteAddress() { return QStringLiteral(PASTRELO_WEBSITE_URL); }
QString redditHost() { return QStringLiteral(PASTRELO_REDDIT_HOST); }
QString facebookHost() { return QStringLiteral(PASTRELO_FACEBOOK_HOST); }

QByteArray encodeQueryValue(const QString& text)
{
    // Unreserved characters stay as they are anyway; these sub-delimiters may stand in a
    // query value as well.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,/:;?@"));
}

std::optional<QUrl> redditShareLink(const QString& website, const QString& host)
{
    const QByteArray link = "https://" + host.toUtf8() + "/submit?url=" + website.toUtf8()
        + "&title=" + encodeQueryValue(shareTitle) + "&text=" + encodeQueryValue(shareText);
    return parsed(link);
}

std::optional<QUrl> facebookShareLink(const QString& website, const QString& host)
{
    const QByteArray link = "https://" + host.toUtf8() + "/sharer/sharer.php?u=" + website.toUtf8()
        + "&quote=" + encodeQueryValue(shareText);
    return parsed(link);
}

} // namespace pastrelo::EngagementPrompt
