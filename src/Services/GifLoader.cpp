#include "GifLoader.h"

#include "Core/Clipboard/ContentHasher.h"
#include "Platform/Paths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace pastrelo {
namespace {

bool hasGifSignature(const QByteArray& bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// Only web links are fetched: a file: or other link must never reach the network layer,
// which would happily read local files.
std::optional<QUrl> webURL(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace

GifLoader& GifLoader::shared()
{
    // Owned by the application object, so it goes away before the network stack does.
    static QPointer<GifLoader> instance;
    if (!instance)
        instance = new GifLoader({}, QCoreApplication::instance());
    return *instance;
}

GifLoader::GifLoader(GifLoaderOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    m_memoryCache.setMaxCost(m_options.memoryCostLimit);
    if (m_options.cacheDirectory.isEmpty()) {
        const QString appCache = Paths::cacheHome() + QStringLiteral("/com.pastrelo.app");
        m_cacheDirectory = appCache + QStringLiteral("/GifCache");
        m_diskCacheReady = Paths::ensurePrivateDir(appCache) && Paths::ensurePrivateDir(m_cacheDirectory);
    } else {
        m_cacheDirectory = m_options.cacheDirectory;
        m_diskCacheReady = Paths::ensurePrivateDir(m_cacheDirectory);
    }
    // Without a cache folder the disk cache is off; the bytes still reach memory and callers.
}

GifLoader::~GifLoader()
{
    // Downloads still running are dropped without calling anybody back.
    const QList<QNetworkReply*> replies = m_replies.values();
    for (QNetworkReply* reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

QString GifLoader::diskPath(const QString& link) const
{
    return m_cacheDirectory + QLatin1Char('/') + ContentHasher::hash(link) + QStringLiteral(".gif");
}

QImage GifLoader::firstFrame(const QByteArray& bytes)
{
    if (!hasGifSignature(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    reader.setAllocationLimit(maxFrameMegabytes);
    return reader.read();
}

bool GifLoader::isAcceptableGif(const QByteArray& bytes, qint64 maxBytes)
{
    return bytes.size() <= maxBytes && hasGifSignature(bytes);
}

std::optional<QByteArray> GifLoader::readDiskFile(const QString& link) const
{
    QFile file(diskPath(link));
    if (!file.open(QIODevice::ReadOnly) || file.size() > m_options.maxBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !isAcceptableGif(bytes, m_options.maxBytes))
        return std::nullopt;
    return bytes;
}

void GifLoader::writeDiskFile(const QString& link, const QByteArray& bytes) const
{
    if (!m_diskCacheReady)
        return;
    const QString path = diskPath(link);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    if (file.commit())
        Paths::makePrivateFile(path);
}

std::optional<QByteArray> GifLoader::cachedData(const QString& link)
{
    if (const QByteArray* hit = m_memoryCache.object(link))
        return *hit;
    std::optional<QByteArray> bytes = readDiskFile(link);
    if (bytes)
        m_memoryCache.insert(link, new QByteArray(*bytes), bytes->size());
    return bytes;
}

void GifLoader::loadGif(const QString& link, Completion completion)
{
    if (const std::optional<QByteArray> bytes = cachedData(link)) {
        completion(bytes);
        return;
    }

    auto waiting = m_inFlight.find(link);
    if (waiting != m_inFlight.end()) {
        waiting->push_back(std::move(completion));
        return;
    }
    m_inFlight[link].push_back(std::move(completion));

    const std::optional<QUrl> url = webURL(link);
    if (!url) {
        QMetaObject::invokeMethod(this, [this, link] { notifyCompletions(link, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    fetchIfPublic(link, *url, {0, QDeadlineTimer(m_options.totalTimeout)});
}

namespace {

// IANA's special-purpose address registries (IPv4 and IPv6): none of them is a web server's
// global unicast address, whatever Qt's isGlobal() says of carrier-grade NAT, benchmarking,
// documentation or NAT64 ranges. Multicast, reserved and broadcast addresses follow.
struct V4Range {
    quint32 base;
    int prefix;
};
constexpr quint32 v4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return a << 24 | b << 16 | c << 8 | d;
}
constexpr V4Range kSpecialV4[] = {
    {v4(0, 0, 0, 0), 8},       {v4(10, 0, 0, 0), 8},      {v4(100, 64, 0, 0), 10},  {v4(127, 0, 0, 0), 8},
    {v4(169, 254, 0, 0), 16},  {v4(172, 16, 0, 0), 12},   {v4(192, 0, 0, 0), 24},   {v4(192, 0, 2, 0), 24},
    {v4(192, 31, 196, 0), 24}, {v4(192, 52, 193, 0), 24}, {v4(192, 88, 99, 0), 24}, {v4(192, 168, 0, 0), 16},
    {v4(192, 175, 48, 0), 24}, {v4(198, 18, 0, 0), 15},   {v4(198, 51, 100, 0), 24}, {v4(203, 0, 113, 0), 24},
    {v4(224, 0, 0, 0), 4},     {v4(240, 0, 0, 0), 4},
};

bool isSpecialV4(quint32 address)
{
    return std::any_of(std::begin(kSpecialV4), std::end(kSpecialV4), [address](const V4Range& range) {
        return (address >> (32 - range.prefix)) == (range.base >> (32 - range.prefix));
    });
}

struct V6Range {
    const char* base;
    int prefix;
};
// Inside 2000::/3, the only global unicast block; everything outside it is refused anyway
// (loopback, unspecified, IPv4-compatible, NAT64 64:ff9b::/96 and 64:ff9b:1::/48, discard-only
// 100::/64, unique local, link-local, multicast).
constexpr V6Range kSpecialV6[] = {
    {"2001::", 23},   // IETF protocol assignments: Teredo, benchmarking, ORCHID, AMT, AS112
    {"2001:db8::", 32}, // documentation
    {"2002::", 16},   // 6to4, which embeds an IPv4 address of any kind
    {"3fff::", 20},   // documentation
    {"5f00::", 16},   // segment routing
};

bool inV6Range(const Q_IPV6ADDR& address, const V6Range& range)
{
    const Q_IPV6ADDR base = QHostAddress(QString::fromLatin1(range.base)).toIPv6Address();
    const int whole = range.prefix / 8;
    if (std::memcmp(address.c, base.c, static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = range.prefix % 8;
    if (rest == 0)
        return true;
    const quint8 mask = static_cast<quint8>(0xff << (8 - rest));
    return (address.c[whole] & mask) == (base.c[whole] & mask);
}

} // namespace

bool GifLoader::isLocalAddress(const QHostAddress& address)
{
    if (address.isNull())
        return true;
    bool isV4 = false;
    const quint32 four = address.toIPv4Address(&isV4);
    if (isV4)
        return isSpecialV4(four); // written as IPv6 (::ffff:a.b.c.d) it is still that address
    const Q_IPV6ADDR six = address.toIPv6Address();
    if ((six.c[0] & 0xe0) != 0x20)
        return true; // outside 2000::/3
    return std::any_of(std::begin(kSpecialV6), std::end(kSpecialV6),
                       [&six](const V6Range& range) { return inV6Range(six, range); });
}

bool GifLoader::isAllowedLocally(const QUrl& url) const
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return m_options.localPortsAllowedForTesting.contains(static_cast<quint16>(port));
}

void GifLoader::fetchIfPublic(const QString& link, const QUrl& url, Hop hop)
{
    if (isAllowedLocally(url)) {
        startDownload(link, url, hop);
        return;
    }
    const QString host = url.host();
    const auto refuse = [this, link] {
        QMetaObject::invokeMethod(this, [this, link] { notifyCompletions(link, std::nullopt); }, Qt::QueuedConnection);
    };
    if (const QHostAddress literal(host); !literal.isNull()) {
        if (isLocalAddress(literal))
            refuse();
        else
            startDownload(link, url, hop);
        return;
    }
    // Reserved for the machine itself (RFC 6761), whatever a resolver says.
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        refuse();
        return;
    }
    // The network layer resolves the name again, but through the same cache of answers.
    QHostInfo::lookupHost(host, this, [this, link, url, hop](const QHostInfo& info) {
        const QList<QHostAddress> addresses = info.addresses();
        const bool local = std::any_of(addresses.begin(), addresses.end(), &GifLoader::isLocalAddress);
        if (info.error() != QHostInfo::NoError || addresses.isEmpty() || local)
            notifyCompletions(link, std::nullopt);
        else
            startDownload(link, url, hop);
    });
}

void GifLoader::startDownload(const QString& link, const QUrl& url, Hop hop)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request each, so the bound on them is exact: Qt's own
    // count lives in its network thread, which could send one request past it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(m_options.transferTimeout.count()));
    request.setRawHeader("Accept", "image/gif");
#if QT_CONFIG(ssl)
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
#endif

    QNetworkReply* reply = m_network->get(request);
    m_replies.insert(link, reply);
    const qint64 maxBytes = m_options.maxBytes;

    // Give up early on what cannot become a cached GIF.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() >= 6 && !hasGifSignature(reply->peek(6)))
            reply->abort();
    });
    QTimer::singleShot(std::chrono::milliseconds(hop.deadline.remainingTime()), reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this,
            [this, link, reply, hop] { finishDownload(link, reply, hop); });
}

void GifLoader::finishDownload(const QString& link, QNetworkReply* reply, Hop hop)
{
    m_replies.remove(link);
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (reply->error() == QNetworkReply::NoError && status >= 300 && status < 400 && location.isValid()) {
        const QUrl target = reply->url().resolved(location);
        const bool isWeb = target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https");
        // Never from an encrypted link to a plain one.
        const bool lessSafe = reply->url().scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
        if (isWeb && !lessSafe && hop.redirects < m_options.maxRedirects) {
            fetchIfPublic(link, target, {hop.redirects + 1, hop.deadline});
            return;
        }
        notifyCompletions(link, std::nullopt);
        return;
    }

    std::optional<QByteArray> data;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        QByteArray bytes = reply->readAll();
        if (isAcceptableGif(bytes, m_options.maxBytes)) {
            m_memoryCache.insert(link, new QByteArray(bytes), bytes.size());
            writeDiskFile(link, bytes);
            data = std::move(bytes);
        }
    }
    notifyCompletions(link, data);
}

void GifLoader::notifyCompletions(const QString& link, const std::optional<QByteArray>& data)
{
    const auto entry = m_inFlight.find(link);
    if (entry == m_inFlight.end())
        return;
    const std::vector<Completion> waiting = std::move(*entry);
    m_inFlight.erase(entry);
    for (const Completion& completion : waiting)
        completion(data);
}

} // namespace pastrelo
