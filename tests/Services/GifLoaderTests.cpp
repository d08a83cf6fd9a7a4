/*
 * Runs GifLoader against a scripted server on this machine and checks its downloads, its two cache
 * levels, its refusals and its decoding of a first frame. Each load passes a completion that
 * writes into a shared Outcome, and the tests wait on its call count, because a download or a
 * refusal completes on a later turn of the event loop while a cache hit completes inside loadGif.
 * The server counts requests for each path, so a test can tell cached bytes from fetched ones. The
 * loader refuses local addresses, so a fixture has to start its server first and then put that
 * server's port in the loader's options.
 */
#include "support/LoopbackHttpServer.h"

#include "Core/Clipboard/ContentHasher.h"
#include "Platform/Paths.h"
#include "Services/GifLoader.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace pastrelo;
using pastrelo::test::LoopbackHttpServer;

namespace {

// A real 1 x 1 GIF.
const QByteArray tinyGif = QByteArray::fromHex(
    "4749463839610100010080000000ffffff00000021f90401000000002c00000000010001000002024401003b");

// With no argument the body is the 1 x 1 GIF, so a test passes its own bytes only when it must
// tell two answers apart or exceed the size limit.
QByteArray okGif(const QByteArray& body = tinyGif)
{
    return LoopbackHttpServer::response(200, "image/gif", body);
}

// What a completion saw, and whether it ran on the main thread before loadGif returned.
struct Outcome {
    // A count rather than a flag, so that a completion called twice shows up as 2.
    int calls = 0;
    // Empty before the completion runs and also after it delivers none, so a test that expects
    // none has to look at calls as well.
    std::optional<QByteArray> data;
    bool onMainThread = false;
};

// The returned lambda holds its own reference to the outcome, so a completion that comes late
// still writes to live memory. The order vector is held by plain pointer and must outlive the
// request. Requests that share one vector use different tags, and the sequence of tags then shows
// who was completed first.
GifLoader::Completion recordInto(std::shared_ptr<Outcome> outcome, std::vector<int>* order = nullptr, int tag = 0)
{
    return [outcome, order, tag](const std::optional<QByteArray>& data) {
        ++outcome->calls;
        outcome->data = data;
        outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (order)
            order->push_back(tag);
    };
}

// Gives each test a fresh server, a cache folder of its own and a loader built from the options. A
// test that needs a second loader on the same folder, or one with changed settings, builds it from
// a copy of the options.
class GifLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Most tests ask for this path; a path without a route gets a 404 and would deliver none.
        server.setResponse("/a.gif", okGif());
        options.cacheDirectory = test::makeTempDir(QStringLiteral("gif")) + QStringLiteral("/GifCache");
        // 64 KiB is far above the tiny GIF and below the 100 KiB body used to test the limit.
        options.maxBytes = 64 * 1024;
        // Short, so that the stalled transfer is given up long before the 15 seconds its test is
        // ready to wait.
        options.transferTimeout = std::chrono::milliseconds(500);
        // The port is known only once listen() has succeeded, and the loader takes its options at
        // construction, so the order of these steps matters.
        options.localPortsAllowedForTesting = {static_cast<quint16>(server.url().port())};
        loader = std::make_unique<GifLoader>(options);
    }

    // Loads a link and waits for its completion.
    std::shared_ptr<Outcome> load(const QString& link)
    {
        // If the wait runs out, the outcome is returned with calls still at 0 and no data.
        auto outcome = std::make_shared<Outcome>();
        loader->loadGif(link, recordInto(outcome));
        test::waitUntil([&] { return outcome->calls > 0; });
        return outcome;
    }

    // Members are destroyed in reverse order, so the loader goes before the server it talks to.
    LoopbackHttpServer server;
    GifLoaderOptions options;
    std::unique_ptr<GifLoader> loader;
};

TEST_F(GifLoaderTest, SimultaneousRequestsShareOneDownloadAndCompleteInOrder)
{
    const QString link = server.url(QStringLiteral("/a.gif")).toString();
    std::vector<int> order;
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    loader->loadGif(link, recordInto(first, &order, 1));
    loader->loadGif(link, recordInto(second, &order, 2));
    // The event loop has not turned since the two requests, so neither completion can have run.
    EXPECT_EQ(first->calls + second->calls, 0) << "a download completes later";

    // Waiting for the second alone is enough: the order check below fails if the first has not
    // been completed before it.
    ASSERT_TRUE(test::waitUntil([&] { return second->calls > 0; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(first->data, tinyGif);
    EXPECT_EQ(second->data, tinyGif);
    EXPECT_TRUE(first->onMainThread && second->onMainThread);
    // Two requests and one hit: the second joined the download already under way instead of
    // starting its own.
    EXPECT_EQ(server.hits("/a.gif"), 1);

    // Cached now: memory, and a private file named by the link's hash.
    EXPECT_EQ(loader->cachedData(link), tinyGif);
    // The name is built here from the hash of the link text, independently of diskPath, so a
    // change of naming scheme, which would orphan the files users already have, fails the test.
    const QString file = options.cacheDirectory + QLatin1Char('/') + ContentHasher::hash(link) + QStringLiteral(".gif");
    EXPECT_EQ(loader->diskPath(link), file);
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), tinyGif);
    EXPECT_EQ(test::modeOf(file), 0600);
    EXPECT_EQ(test::modeOf(options.cacheDirectory), 0700);

    // A cache hit completes before loadGif returns, without the network.
    auto third = std::make_shared<Outcome>();
    loader->loadGif(link, recordInto(third));
    EXPECT_EQ(third->calls, 1);
    EXPECT_EQ(third->data, tinyGif);
    EXPECT_EQ(server.hits("/a.gif"), 1);
}

TEST_F(GifLoaderTest, AnswersThatAreNotAGifDeliverNoneAndCacheNothing)
{
    const QByteArray gifHeader = "GIF89a";
    // 6 + 102400 = 102406 bytes against a limit of 65536. The body starts with a GIF signature, so
    // its size is the reason to refuse it.
    const QByteArray bigGif = gifHeader + QByteArray(100 * 1024, 'x');
    struct Case {
        const char* name;
        QByteArray raw;
        LoopbackHttpServer::Ending ending = LoopbackHttpServer::Ending::close;
    };
    // The truncated bodies begin with a GIF signature too, so looking at the first bytes would not
    // be enough to reject them. The first sends 106 of its 1000 announced bytes. In the chunked
    // one the second chunk announces hexadecimal 10, that is 16 bytes, and the connection closes
    // after 10 of them. The unannounced case has no Content-Length, so the limit must be applied
    // to what arrives.
    const std::vector<Case> cases = {
        // Even with a GIF body an error status is no GIF.
        {"404 page", LoopbackHttpServer::response(404, "image/gif", tinyGif)},
        {"503 page", LoopbackHttpServer::response(503, "text/html", "<html>busy</html>")},
        {"200 HTML page", LoopbackHttpServer::response(200, "text/html", "<html><body>Sign in to the Wi-Fi</body></html>")},
        {"200 empty body", LoopbackHttpServer::response(200, "image/gif", {})},
        {"truncated transfer",
         "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 1000\r\n\r\n" + gifHeader + QByteArray(100, 'x')},
        {"truncated chunked transfer",
         "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nTransfer-Encoding: chunked\r\n\r\n"
         "6\r\n" + gifHeader + "\r\n10\r\n0123456789"},
        {"over the size limit, announced", okGif(bigGif)},
        {"over the size limit, unannounced",
         "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nConnection: close\r\n\r\n" + bigGif},
        {"stalled transfer", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 1000\r\n\r\n" + gifHeader,
         LoopbackHttpServer::Ending::stall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path for each case keeps hit counts and cache entries apart: "404 page" becomes
        // /404-page.gif.
        const QByteArray path = "/" + QByteArray(c.name).replace(' ', '-') + ".gif";
        server.setResponse(path, c.raw, c.ending);
        const QString link = server.url(QString::fromLatin1(path)).toString();

        auto outcome = std::make_shared<Outcome>();
        loader->loadGif(link, recordInto(outcome));
        // Failure is reported on a later turn as well, so callers see the same order of events as
        // for a download.
        EXPECT_EQ(outcome->calls, 0);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(15)));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(20)); // a second call would show now
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->data.has_value());
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_FALSE(loader->cachedData(link).has_value());
        // Memory and disk are checked separately, as a rejected body left in either would be
        // served to the next request.
        EXPECT_FALSE(QFileInfo::exists(loader->diskPath(link)));

        // Nothing is remembered: the next request asks again. (Qt's network stack itself may
        // send a request again after a broken transfer, so it is counted from here.)
        const int asked = server.hits(path);
        EXPECT_GE(asked, 1);
        load(link);
        // Greater than, not equal to asked + 1, because a resend by the network stack may add hits
        // of its own.
        EXPECT_GT(server.hits(path), asked);
    }
}

TEST_F(GifLoaderTest, RedirectsAreFollowedWithinTheLimit)
{
    // The Location is relative, so the loader also has to resolve it against the address of the
    // first request.
    server.setResponse("/hop", "HTTP/1.1 302 Found\r\nLocation: /a.gif\r\nContent-Length: 0\r\n\r\n");
    server.setResponse("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    server.setResponse("/away", "HTTP/1.1 301 Moved Permanently\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");

    EXPECT_EQ(load(server.url(QStringLiteral("/hop")).toString())->data, tinyGif);

    // The first request and one for each redirect allowed, not one more.
    EXPECT_FALSE(load(server.url(QStringLiteral("/loop")).toString())->data.has_value());
    // The loop never ends by itself, so the count shows exactly where the loader stopped: the
    // first request plus maxRedirects more.
    EXPECT_EQ(server.hits("/loop"), options.maxRedirects + 1);

    // Only to web links.
    EXPECT_FALSE(load(server.url(QStringLiteral("/away")).toString())->data.has_value());
    // The redirect answer itself was fetched once; its file target is what gets refused.
    EXPECT_EQ(server.hits("/away"), 1);
}

TEST_F(GifLoaderTest, LinksThatAreNotWebLinksDeliverNoneLaterWithoutNetwork)
{
    // The file holds a real GIF, so if the loader did read file links the test would see data.
    // Only the scheme can be the reason for none.
    const QString localGif = test::makeTempDir(QStringLiteral("local")) + QStringLiteral("/real.gif");
    QFile file(localGif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tinyGif);
    file.close();

    // The last entry is a link the server would answer, with a space on either side. It delivers
    // none because the text is not trimmed before it is judged.
    const QStringList links = {
        QStringLiteral("not a link"),
        QStringLiteral("file://") + localGif,
        QStringLiteral("ftp://127.0.0.1/a.gif"),
        QStringLiteral("http://"),
        QLatin1Char(' ') + server.url(QStringLiteral("/a.gif")).toString() + QLatin1Char(' '),
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        auto outcome = std::make_shared<Outcome>();
        loader->loadGif(link, recordInto(outcome));
        EXPECT_EQ(outcome->calls, 0) << "none is delivered on a later turn";
        ASSERT_TRUE(test::waitUntil([&] { return outcome->calls > 0; }));
        EXPECT_FALSE(outcome->data.has_value());
        EXPECT_TRUE(outcome->onMainThread);
        // No entry stays behind: a second request is answered again.
        EXPECT_FALSE(load(link)->data.has_value());
    }
    // The total covers all paths, so a request made under an altered path would be noticed too.
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(GifLoaderTest, NewInstanceServesFromDiskWithoutNetwork)
{
    const QString link = server.url(QStringLiteral("/a.gif")).toString();
    ASSERT_EQ(load(link)->data, tinyGif);
    // With the first loader gone and the server no longer listening, the bytes below can come only
    // from the file on disk.
    loader.reset();
    server.close();

    loader = std::make_unique<GifLoader>(options);
    EXPECT_EQ(loader->cachedData(link), tinyGif);

    // The lookup above may already have put the bytes into that loader's memory, so a further
    // instance shows that loadGif itself reads the disk.
    GifLoader another(options);
    auto outcome = std::make_shared<Outcome>();
    another.loadGif(link, recordInto(outcome));
    EXPECT_EQ(outcome->calls, 1) << "a disk hit completes before loadGif returns";
    EXPECT_EQ(outcome->data, tinyGif);
    EXPECT_EQ(server.hits("/a.gif"), 1);
}

TEST_F(GifLoaderTest, ADiskFileThatIsNotAGifIsNotServed)
{
    const QString link = server.url(QStringLiteral("/a.gif")).toString();
    // QFile makes no folders, so this write relies on the cache folder being there before the
    // first download.
    QFile planted(loader->diskPath(link));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("<html>old error page</html>");
    planted.close();

    EXPECT_FALSE(loader->cachedData(link).has_value());
    // The planted file counts as a miss: the link is downloaded once and the good bytes take its
    // place.
    EXPECT_EQ(load(link)->data, tinyGif);
    EXPECT_EQ(server.hits("/a.gif"), 1);
    // Opening goes by name, so this reads whatever file stands at the path now, even if the
    // planted one was replaced rather than rewritten.
    planted.open(QIODevice::ReadOnly);
    EXPECT_EQ(planted.readAll(), tinyGif);
}

TEST_F(GifLoaderTest, TheLinkTextIsTheKeyExactlyAsGiven)
{
    // Extra bytes after the GIF keep its signature valid and make the two bodies differ, so a
    // mix-up of the two keys would show.
    const QByteArray otherGif = tinyGif + "other";
    server.setResponse("/A.gif", okGif(otherGif));
    const QString link = server.url(QStringLiteral("/a.gif")).toString();
    const QString upper = server.url(QStringLiteral("/A.gif")).toString();
    const QString spaced = QLatin1Char(' ') + link + QLatin1Char(' ');

    ASSERT_EQ(load(link)->data, tinyGif);
    EXPECT_FALSE(loader->cachedData(spaced).has_value());
    EXPECT_FALSE(loader->cachedData(upper).has_value());
    // Different paths matter as much as different memory keys: with a shared file, one link would
    // serve the other's picture after a restart.
    EXPECT_NE(loader->diskPath(spaced), loader->diskPath(link));
    EXPECT_NE(loader->diskPath(upper), loader->diskPath(link));

    EXPECT_EQ(load(upper)->data, otherGif);
    EXPECT_EQ(loader->cachedData(link), tinyGif);
    // One file for each of the two links loaded. The spaced link was only looked up, and a lookup
    // leaves no file.
    EXPECT_EQ(QDir(options.cacheDirectory).entryList(QDir::Files).size(), 2);
}

TEST_F(GifLoaderTest, WithoutACacheFolderBytesAreStillDelivered)
{
    // A regular file where the folder's parent should be: the folder cannot be made.
    const QString blocker = test::makeTempDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    GifLoaderOptions blocked = options;
    // The folder's parent is a regular file, so creating the folder fails for whatever user runs
    // the test.
    blocked.cacheDirectory = blocker + QStringLiteral("/GifCache");
    GifLoader noDisk(blocked);

    const QString link = server.url(QStringLiteral("/a.gif")).toString();
    auto outcome = std::make_shared<Outcome>();
    noDisk.loadGif(link, recordInto(outcome));
    ASSERT_TRUE(test::waitUntil([&] { return outcome->calls > 0; }));
    EXPECT_EQ(outcome->data, tinyGif);
    // There is no disk copy here, so this hit comes from memory: a failed write must not keep the
    // bytes out of it.
    EXPECT_EQ(noDisk.cachedData(link), tinyGif);
}

TEST(GifLoaderCacheFolder, IsPrivateUnderTheUserCacheFolder)
{
    // Default options, so this checks the folder the program itself uses. Both levels are checked
    // because the app folder has to be closed to other users too.
    const GifLoader loader;
    const QString appFolder = Paths::cacheHome() + QStringLiteral("/com.pastrelo.app");
    EXPECT_EQ(loader.cacheDirectory(), appFolder + QStringLiteral("/GifCache"));
    EXPECT_EQ(test::modeOf(appFolder), 0700);
    EXPECT_EQ(test::modeOf(loader.cacheDirectory()), 0700);
    // Two calls give the same address, so all users of shared() work with one cache.
    EXPECT_EQ(&GifLoader::shared(), &GifLoader::shared());
    EXPECT_EQ(GifLoader::shared().cacheDirectory(), loader.cacheDirectory());
}

// TLS with a self-signed certificate made for the test.
class GifLoaderTlsTest : public ::testing::Test {
protected:
    // The same order as in the plain fixture: the server must listen before its port can be
    // allowed. The loaders are made in the test, because they have to see different default TLS
    // configurations.
    void SetUp() override
    {
        const std::optional<test::LoopbackCertificate> made = test::makeLoopbackCertificate();
        ASSERT_TRUE(made) << "openssl could not make a test certificate";
        certificate = made->certificate;
        server = std::make_unique<LoopbackHttpServer>(made->serverConfiguration);
        ASSERT_TRUE(server->listen());
        server->setResponse("/a.gif", okGif());
        options.cacheDirectory = test::makeTempDir(QStringLiteral("gif")) + QStringLiteral("/GifCache");
        options.localPortsAllowedForTesting = {static_cast<quint16>(server->url().port())};
        // The default configuration belongs to the whole process. TearDown puts this copy back, so
        // a certificate trusted here does not stay trusted in later tests.
        previousDefault = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(previousDefault); }

    // Takes the loader as an argument because one test uses two, and waits longer than the plain
    // fixture's load, as a TLS handshake comes first.
    std::shared_ptr<Outcome> load(GifLoader& loader, const QString& link)
    {
        auto outcome = std::make_shared<Outcome>();
        loader.loadGif(link, recordInto(outcome));
        test::waitUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(10));
        return outcome;
    }

    QSslCertificate certificate;
    QSslConfiguration previousDefault;
    std::unique_ptr<LoopbackHttpServer> server;
    GifLoaderOptions options;
};

TEST_F(GifLoaderTlsTest, AnUntrustedCertificateIsRefusedATrustedOneAccepted)
{
    const QString link = server->url(QStringLiteral("/a.gif")).toString();
    {
        // This loader is destroyed before the default changes, so nothing it holds carries over to
        // the trusting half.
        GifLoader loader(options);
        const auto outcome = load(loader, link);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->data.has_value());
        EXPECT_FALSE(loader.cachedData(link).has_value());
    }

    // The server and its certificate stay the same and only the trust changes, so the refusal
    // above was about trust and not about a broken TLS setup.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    GifLoader loader(options);
    EXPECT_EQ(load(loader, link)->data, tinyGif);
}

} // namespace

// Found by fuzzing: 25 bytes whose header asks for a 64128-pixel-wide canvas took most of a
// second to decode (and far longer to encode again) when such a GIF was pasted.
TEST(GifLoaderFirstFrame, AHugeCanvasIsRefusedAndAnOrdinaryGifDecodes)
{
    const QByteArray bomb = QByteArray::fromHex("47494638396180fa00000000002c0000000001000202440100");
    // A refusal is a null image, the same result as for bytes that are no GIF, so callers need
    // only one check.
    EXPECT_TRUE(GifLoader::firstFrame(bomb).isNull());
    // Guards the other side of the limit: a check that refused everything would pass the line
    // above.
    const QImage pixel = GifLoader::firstFrame(QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
    EXPECT_EQ(pixel.size(), QSize(1, 1));
    EXPECT_TRUE(GifLoader::firstFrame("not a gif").isNull());
}

// The classification alone: no socket is made for any of these.
TEST(GifLoaderAddresses, OnlyGlobalUnicastAddressesAreFetched)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},       {"127.45.6.7", true},     {"::1", true},           {"0.0.0.0", true},
        {"::", true},              {"10.0.0.8", true},       {"172.16.0.1", true},    {"172.31.255.254", true},
        {"192.168.1.1", true},     {"169.254.169.254", true}, {"fe80::1", true},      {"fd12:3456::1", true},
        {"::ffff:127.0.0.1", true}, {"::ffff:192.168.0.10", true}, {"224.0.0.251", true},
        {"172.15.255.255", false}, {"172.32.0.1", false},    {"192.169.0.1", false},  {"11.0.0.1", false},
        {"93.184.216.34", false},  {"2606:4700::6810:85e5", false}, {"::ffff:93.184.216.34", false},
        // Special-purpose ranges that Qt counts as global.
        {"100.64.0.1", true},      {"100.127.255.254", true}, {"100.63.255.255", false}, {"100.128.0.1", false},
        {"198.18.0.1", true},      {"198.19.255.254", true},  {"198.17.255.255", false}, {"198.20.0.1", false},
        {"192.0.0.9", true},       {"192.0.2.55", true},      {"198.51.100.7", true},    {"203.0.113.200", true},
        {"192.88.99.1", true},     {"192.31.196.1", true},    {"192.52.193.1", true},    {"192.175.48.6", true},
        {"240.0.0.1", true},       {"255.255.255.255", true}, {"239.255.255.250", true}, {"192.0.1.1", false},
        {"::ffff:100.64.1.2", true}, {"::ffff:198.18.0.1", true},
        {"64:ff9b::808:808", true}, {"64:ff9b:1::a00:1", true}, {"100::1", true},         {"::808:808", true},
        {"2001:db8::1", true},     {"2001::1", true},         {"2001:2::1", true},      {"2001:10::1", true},
        {"2002:7f00:1::1", true},  {"3fff::1", true},         {"5f00::1", true},        {"ff02::1", true},
        {"4000::1", true},         {"2001:200::1", false},    {"2a00:1450:4001::200e", false},
        {"2001:4860:4860::8888", false},
    };
    for (const auto& [text, local] : cases)
        EXPECT_EQ(GifLoader::isLocalAddress(QHostAddress(QString::fromLatin1(text))), local) << text;
}

// Links to the user's own machine are refused by default, named or written as addresses, and
// so are redirects there from a server the loader may reach.
TEST_F(GifLoaderTest, LocalAddressesAreNotFetchedNorRedirectedTo)
{
    // A second server on a port of its own. That port is not in the fixture's options, so the
    // loader has to treat it like any other local service.
    LoopbackHttpServer inside;
    ASSERT_TRUE(inside.listen());
    inside.setResponse("/a.gif", okGif());
    const QString port = QString::number(inside.url().port());

    GifLoader strict(options); // allows the fixture's server only, as a public one stands in
    // Returns the whole outcome, so the callers can check the number of calls as well as the data.
    const auto fetch = [&](const QString& link) {
        auto outcome = std::make_shared<Outcome>();
        strict.loadGif(link, recordInto(outcome));
        EXPECT_EQ(outcome->calls, 0) << "refusals come on a later turn too";
        test::waitUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(10));
        return outcome;
    };
    const QStringList direct = {
        QStringLiteral("http://127.0.0.1:%1/a.gif").arg(port),
        QStringLiteral("http://localhost:%1/a.gif").arg(port),
        QStringLiteral("http://gifs.localhost:%1/a.gif").arg(port),
        QStringLiteral("http://[::ffff:127.0.0.1]:%1/a.gif").arg(port),
        QStringLiteral("http://0.0.0.0:%1/a.gif").arg(port),
        QStringLiteral("http://2130706433:%1/a.gif").arg(port), // 127.0.0.1 as one number
        QStringLiteral("https://127.0.0.1:%1/a.gif").arg(port),
    };
    for (const QString& link : direct) {
        SCOPED_TRACE(link.toStdString());
        const auto outcome = fetch(link);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->data.has_value());
    }
    for (const char* target : {"http://127.0.0.1:%1/a.gif", "http://localhost:%1/a.gif"}) {
        SCOPED_TRACE(target);
        const QByteArray location = QString::fromLatin1(target).arg(port).toLatin1();
        // Setting the route again replaces the earlier target, so each round tests one Location
        // under the same path.
        server.setResponse("/to-inside", "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_FALSE(fetch(server.url(QStringLiteral("/to-inside")).toString())->data.has_value());
    }
    // One hit for each of the two targets: the redirect was fetched, and the refusal came at its
    // second step.
    EXPECT_EQ(server.hits("/to-inside"), 2);
    EXPECT_EQ(inside.totalHits(), 0) << inside.lastRequest().constData();

    // The same server, once allowed, is fetched: the refusals above were for its address.
    GifLoaderOptions allowing = options;
    allowing.localPortsAllowedForTesting.append(static_cast<quint16>(inside.url().port()));
    // A folder of its own, so the GIF must come from this fetch and not from a file stored
    // earlier.
    allowing.cacheDirectory = test::makeTempDir(QStringLiteral("gif-allowing"));
    GifLoader open(allowing);
    auto outcome = std::make_shared<Outcome>();
    open.loadGif(QStringLiteral("http://127.0.0.1:%1/a.gif").arg(port), recordInto(outcome));
    ASSERT_TRUE(test::waitUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(outcome->data, tinyGif);
}
