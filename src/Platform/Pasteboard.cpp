#include "Pasteboard.h"

namespace pastrelo {

QList<QUrl> Pasteboard::fileURLs() const
{
    const std::optional<QByteArray> uriList = data(kUriListType);
    if (!uriList)
        return {};
    return parseFileUriList(*uriList);
}

std::optional<QByteArray> Pasteboard::plainTextBytes() const
{
    std::optional<QByteArray> bytes = data(kPlainTextType);
    if (!bytes)
        return std::nullopt;
    qsizetype end = bytes->size();
    while (end > 0 && bytes->at(end - 1) == '\0')
        --end;
    if (end < bytes->size())
        bytes->truncate(end);
    return bytes;
}

QList<QUrl> Pasteboard::parseFileUriList(const QByteArray& uriList)
{
    QList<QUrl> urls;
    QByteArray body = uriList;
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    const QList<QByteArray> lines = body.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();  // also drops the CR of CRLF lists
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // Only this machine's files: a host part other than localhost names someone else's.
        if (url.host() == QLatin1String("localhost"))
            url.setHost(QString());
        else if (!url.host().isEmpty())
            continue;
        // Checked on what is left without the host: "file://localhost//x" is no valid URL then,
        // and "file:name" or "file://localhost" name no absolute path (a relative one would be
        // taken from our own working folder).
        if (!url.isValid() || !url.toLocalFile().startsWith(QLatin1Char('/')))
            continue;
        urls.append(url);
    }
    return urls;
}

} // namespace pastrelo
