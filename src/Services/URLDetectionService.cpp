#include "URLDetectionService.h"

#include "Platform/LinkDetector.h"

#include <QTextBoundaryFinder>

namespace pastrelo::URLDetectionService {
namespace {

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// A parsed link worth handing out: strict parsing, and a host (a bare "https://" is no link).
std::optional<QUrl> strictURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> detectURL(const QString& text)
{
    const QString t = text.trimmed();
    const QString lower = t.toLower();

    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        // What the history files as a link is what the capture offers as one.
        if (LinkDetector::isWellFormedAddress(t)) {
            if (auto url = strictURL(t))
                return url;
        }
    }

    const std::vector<LinkMatch> matches = LinkDetector::links(t);
    if (!matches.empty()) {
        const LinkMatch& first = matches.front();
        const QString covered = t.mid(first.position, first.length);
        const bool scheme = covered.contains(QLatin1String("://"));
        if (first.url.isValid() && characterCount(covered) >= characterCount(t) - 2
            && (!scheme || LinkDetector::isWellFormedAddress(covered)))
            return first.url;
    }

    if (lower.startsWith(QLatin1String("www.")))
        return strictURL(QStringLiteral("https://") + t);
    return std::nullopt;
}

} // namespace pastrelo::URLDetectionService
