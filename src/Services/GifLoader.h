#pragma once

#include <QByteArray>
#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace pastrelo {

struct GifLoaderOptions {
    // Empty: com.pastrelo.app/GifCache in the per-user cache folder.
    QString cacheDirectory;
    qsizetype memoryCostLimit = 100 * 1024 * 1024; // bytes
    qint64 maxBytes = 25 * 1024 * 1024;            // larger downloads are dropped
    int maxRedirects = 5;
    std::chrono::milliseconds transferTimeout{30'000}; // without any data arriving
    std::chrono::milliseconds totalTimeout{120'000};
    // Tests only: local addresses are fetched on these ports (their loopback servers).
    QList<quint16> localPortsAllowedForTesting;
};

// Downloads the GIF behind a link and keeps it in memory (up to the cost limit) and on disk
// (one file per link, named by the link's hash, never expired). The link text is the key
// exactly as given. Only http and https links are fetched, and only a 2xx answer whose body
// is a GIF within the size limit is kept and delivered: anything else delivers none, caches
// nothing, and the next request tries again. Links, and every redirect, to a loopback,
// link-local or private address are refused, host names by what they resolve to: any program
// can put a link on the clipboard, and a fetch must not reach the user's own machine or
// network (a router's page, a local service). Main thread only.
class GifLoader : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<QByteArray>&)>;

    static GifLoader& shared();

    explicit GifLoader(GifLoaderOptions options = {}, QObject* parent = nullptr);
    ~GifLoader() override;

    // Cached bytes from memory or disk, without the network.
    std::optional<QByteArray> cachedData(const QString& link);

    // The completion runs exactly once: before this returns when the bytes are cached,
    // otherwise on a later turn of the event loop with the bytes or none. Requests for a link
    // that is already downloading share that download and complete in request order.
    void loadGif(const QString& link, Completion completion);

    QString cacheDirectory() const { return m_cacheDirectory; }
    QString diskPath(const QString& link) const;

    // True for bytes that may be cached: a GIF signature, within the size limit.
    static bool isAcceptableGif(const QByteArray& bytes, qint64 maxBytes);
    // The first frame, for programs that cannot play a GIF; null when the bytes are no GIF or
    // its canvas would take more than maxFrameMegabytes decoded (a few bytes of header can
    // ask for a huge canvas, and filling it alone takes seconds).
    static constexpr int maxFrameMegabytes = 32;
    static QImage firstFrame(const QByteArray& bytes);
    // Every address that is not global unicast: the special-purpose ranges of IPv4 and IPv6
    // (loopback, private, shared, link-local, documentation, benchmarking, NAT64, 6to4 and the
    // rest), multicast and reserved ones. IPv4 written as IPv6 counts as IPv4. Opens nothing.
    static bool isLocalAddress(const QHostAddress& address);

private:
    std::optional<QByteArray> readDiskFile(const QString& link) const;
    void writeDiskFile(const QString& link, const QByteArray& bytes) const;
    // A redirect's request goes on with the count of those followed and the first's deadline.
    struct Hop {
        int redirects = 0;
        QDeadlineTimer deadline;
    };
    // Starts the download once the address is known not to be local.
    void fetchIfPublic(const QString& link, const QUrl& url, Hop hop);
    bool isAllowedLocally(const QUrl& url) const;
    void startDownload(const QString& link, const QUrl& url, Hop hop);
    void finishDownload(const QString& link, QNetworkReply* reply, Hop hop);
    void notifyCompletions(const QString& link, const std::optional<QByteArray>& data);

    GifLoaderOptions m_options;
    QString m_cacheDirectory;
    bool m_diskCacheReady = false;
    QCache<QString, QByteArray> m_memoryCache;
    QHash<QString, std::vector<Completion>> m_inFlight;
    QHash<QString, QNetworkReply*> m_replies;
    QNetworkAccessManager* m_network = nullptr; // child
};

} // namespace pastrelo
