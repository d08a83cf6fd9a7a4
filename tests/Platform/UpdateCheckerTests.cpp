/*
 * Tests how an app looks for a newer release: ordering version strings, picking an entry from an
 * RSS or Atom feed, and the whole request against a local server. The static parts,
 * compareVersions and newestEntry, are called directly with literal input. The network tests set
 * the reply with server.respond, then let runCheck start a check and wait for its finished signal.
 * A reply stays in place until the next respond, so one feed can serve several checks. Plain http
 * to the loopback server works only once setAllowInsecureLoopbackForTesting(true) has been called
 * on the checker.
 */
#include "Platform/UpdateChecker.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;
using Outcome = UpdateCheckResult::Outcome;

namespace {

QByteArray rssFeed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:p=\"https://pastrelo.invalid/update\"><channel><title>Pastrelo</title>"
        + items + "</channel></rss>\n";
}

// The version goes into both the title and p:version, which is why a picked entry's title can be
// checked too. Both arguments are inserted without XML escaping.
QByteArray rssItem(const QByteArray& version, const QByteArray& link)
{
    return "<item><title>Pastrelo " + version + "</title><p:version>" + version + "</p:version><link>" + link
        + "</link></item>";
}

// Runs one check to its end by spinning until finished arrives, for ten seconds at most. On a
// timeout the failure is recorded and a default result returned, so the caller's own expectations
// still run.
UpdateCheckResult runCheck(UpdateChecker& checker, const QUrl& url, const QString& currentVersion)
{
    // The spy must exist before check() is called, or a result signalled during that call would be
    // missed.
    QSignalSpy spy(&checker, &UpdateChecker::finished);
    EXPECT_TRUE(checker.check(url, currentVersion));
    EXPECT_TRUE(test::waitUntil([&] { return spy.count() > 0; }, std::chrono::seconds(10)));
    // takeFirst() needs a non-empty list. A plain return is used because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    if (spy.isEmpty())
        return {};
    EXPECT_EQ(spy.count(), 1);
    return spy.takeFirst().at(0).value<UpdateCheckResult>();
}

} // namespace

TEST(UpdateChecker, ComparesVersions)
{
    // The order is the sign of a compared with b: -1 older, 0 equal, 1 newer. nullopt means that
    // at least one side is no valid version, which is different from equal.
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.2.0", "1.2", 0},        {"1.10", "1.9", 1},          {"0.9.9", "1.0", -1},
        {"v2.0", "2.0.0", 0},       {"2.0.0-beta.1", "2.0.0", -1}, {"2.0.0-beta.2", "2.0.0-beta.10", -1},
        {"2.0.0-alpha", "2.0.0-beta", -1}, {"2.0.0-rc.1", "2.0.0-1", 1}, {"1.0+build.5", "1.0", 0},
        {"", "1.0", std::nullopt},  {"abc", "1.0", std::nullopt}, {"1..2", "1.0", std::nullopt},
        {"1.x", "1.0", std::nullopt}, {"1.0-", "1.0", std::nullopt}, {"1.0", "-1", std::nullopt},
        // Tags are letters, digits and dashes; a feed's version is shown, so nothing else passes.
        {"2.0-<b>urgent</b>", "1.0", std::nullopt}, {"2.0+<img src=x>", "1.0", std::nullopt},
        {"2.0-beta..1", "1.0", std::nullopt}, {"2.0-бета", "1.0", std::nullopt}, {"2.0-\u2728", "1.0", std::nullopt},
        {"2.0 call now", "1.0", std::nullopt},
        {"1.0.0-rc.1+build.2024-05-01", "1.0.0-rc.1", 0},
        {"1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "1.0", -1}, // 40 characters
        {"1.0.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "1.0", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(UpdateChecker::compareVersions(a, b), c.order) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign: 1.10 against 1.9 gives 1, so 1.9 against 1.10
        // gives -1. Invalid pairs have no order to negate.
        if (c.order) {
            EXPECT_EQ(UpdateChecker::compareVersions(b, a), -*c.order) << c.b << " vs " << c.a;
        }
    }
}

TEST(UpdateChecker, PicksTheNewestUsableEntry)
{
    // The expected entry, 1.10.0, is neither first nor last, and as text it would sort below
    // 1.9.0, so only a numeric comparison finds it. The 9.x entries are higher but their links are
    // not https, so they must not win.
    const auto rss = UpdateChecker::newestEntry(rssFeed(
        rssItem("1.4.0", "https://pastrelo.invalid/1.4") + rssItem("1.10.0", "https://pastrelo.invalid/1.10")
        + rssItem("9.0", "javascript:alert(1)") // not a web page: skipped
        + rssItem("9.1", "file:///etc/passwd") + rssItem("9.2", "http://pastrelo.invalid/9.2")
        + "<item><title>no version</title><link>https://pastrelo.invalid/x</link></item>"
        + rssItem("1.9.0", "https://pastrelo.invalid/1.9")));
    ASSERT_TRUE(rss.has_value());
    EXPECT_EQ(rss->version, QStringLiteral("1.10.0"));
    EXPECT_EQ(rss->link, QUrl(QStringLiteral("https://pastrelo.invalid/1.10")));
    EXPECT_EQ(rss->title, QStringLiteral("Pastrelo 1.10.0"));

    // With no link element, the enclosure's url serves as the download address. A missing title
    // does not rule the entry out.
    const auto enclosure = UpdateChecker::newestEntry(rssFeed(
        "<item><p:version>2.0</p:version><enclosure url=\"https://pastrelo.invalid/2.0.tar.gz\" length=\"1\"/></item>"));
    ASSERT_TRUE(enclosure.has_value());
    EXPECT_EQ(enclosure->link, QUrl(QStringLiteral("https://pastrelo.invalid/2.0.tar.gz")));

    // Atom keeps the address in an href attribute. The rel="self" link comes first and must be
    // passed over for the one without a rel.
    const auto atom = UpdateChecker::newestEntry(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Pastrelo</title>"
        "<entry><title>Pastrelo 3.1</title><version>3.1</version>"
        "<link rel=\"self\" href=\"https://pastrelo.invalid/self\"/>"
        "<link href=\"https://pastrelo.invalid/3.1\"/></entry>"
        "<entry><title>old</title><version>3.0</version><link href=\"https://pastrelo.invalid/3.0\"/></entry></feed>");
    ASSERT_TRUE(atom.has_value());
    EXPECT_EQ(atom->version, QStringLiteral("3.1"));
    EXPECT_EQ(atom->link, QUrl(QStringLiteral("https://pastrelo.invalid/3.1")));
}

TEST(UpdateChecker, RejectsDocumentsThatAreNoFeed)
{
    // Several of these hold a complete, usable item, yet the document as a whole fails: wrong root
    // element, missing end tag, or a second root after the feed. The last two are well-formed but
    // offer no entry with a valid version.
    const QByteArray documents[] = {
        "",
        "not xml at all",
        "<html><body>" + rssItem("2.0", "https://pastrelo.invalid/") + "</body></html>",
        rssFeed(rssItem("2.0", "https://pastrelo.invalid/")).replace("</rss>", ""), // truncated
        rssFeed(rssItem("2.0", "https://pastrelo.invalid/")) + "<trailing/>",
        rssFeed(""),
        rssFeed(rssItem("two", "https://pastrelo.invalid/")),
    };
    for (const QByteArray& document : documents)
        EXPECT_FALSE(UpdateChecker::newestEntry(document).has_value()) << document.constData();
}

TEST(UpdateChecker, ChecksAFeedOnALoopbackServer)
{
    test::LoopbackHttpServer server;
    UpdateChecker checker;
    checker.setAllowInsecureLoopbackForTesting(true);

    server.respond(200, rssFeed(rssItem("1.2.0", "https://pastrelo.invalid/download/1.2.0")));
    UpdateCheckResult newer = runCheck(checker, server.url(), QStringLiteral("1.1.9"));
    EXPECT_EQ(newer.outcome, Outcome::updateAvailable);
    EXPECT_EQ(newer.latestVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(newer.currentVersion, QStringLiteral("1.1.9"));
    EXPECT_EQ(newer.downloadUrl, QUrl(QStringLiteral("https://pastrelo.invalid/download/1.2.0")));
    EXPECT_TRUE(server.lastRequest().startsWith("GET /appcast.xml HTTP/1.1\r\n")) << server.lastRequest().constData();

    // 1.2 equals the feed's 1.2.0, and 1.3.0 is ahead of it. Neither an equal nor an older feed
    // version is offered as an update.
    EXPECT_EQ(runCheck(checker, server.url(), QStringLiteral("1.2")).outcome, Outcome::upToDate);
    EXPECT_EQ(runCheck(checker, server.url(), QStringLiteral("1.3.0")).outcome, Outcome::upToDate);

    // The version is readable before the text breaks off, but it must not leak into the result.
    server.respond(200, "<rss><channel><item><version>1.2.0</version>");
    const UpdateCheckResult malformed = runCheck(checker, server.url(), QStringLiteral("1.0"));
    EXPECT_EQ(malformed.outcome, Outcome::malformedFeed);
    EXPECT_TRUE(malformed.latestVersion.isEmpty());

    // Ten bytes over the size limit counts as a malformed feed, not as a network error.
    server.respond(200, QByteArray(UpdateChecker::maximumFeedSize + 10, ' '));
    EXPECT_EQ(runCheck(checker, server.url(), QStringLiteral("1.0")).outcome, Outcome::malformedFeed);

    server.respond(404, "no such feed");
    const UpdateCheckResult missing = runCheck(checker, server.url(), QStringLiteral("1.0"));
    EXPECT_EQ(missing.outcome, Outcome::networkError);
    EXPECT_FALSE(missing.errorDescription.isEmpty());
}

TEST(UpdateChecker, InsistsOnHttps)
{
    test::LoopbackHttpServer server;
    server.respond(200, rssFeed(rssItem("9.0", "https://pastrelo.invalid/9.0")));
    UpdateChecker checker;

    // Without the test seam even a loopback address needs HTTPS; nothing is requested.
    EXPECT_EQ(runCheck(checker, server.url(), QStringLiteral("1.0")).outcome, Outcome::insecureFeedAddress);
    // A count of zero shows that the address was refused before any request went out.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(runCheck(checker, QUrl(QStringLiteral("ftp://127.0.0.1/feed")), QStringLiteral("1.0")).outcome,
              Outcome::insecureFeedAddress);
    // An empty address has its own outcome, so "not set up" can be told from "not allowed".
    EXPECT_EQ(runCheck(checker, QUrl(), QStringLiteral("1.0")).outcome, Outcome::noFeedConfigured);

    // With it, plain http still works only on loopback, and a redirect away from there is refused.
    checker.setAllowInsecureLoopbackForTesting(true);
    EXPECT_EQ(runCheck(checker, QUrl(QStringLiteral("http://pastrelo.invalid/feed")), QStringLiteral("1.0")).outcome,
              Outcome::insecureFeedAddress);
    server.respond(302, "", "Location: http://pastrelo.invalid/feed.xml\r\n");
    EXPECT_EQ(runCheck(checker, server.url(), QStringLiteral("1.0")).outcome, Outcome::insecureFeedAddress);
    // The one request is the one answered with the 302. The earlier checks in this test never
    // reached the server.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(UpdateChecker, OneCheckAtATime)
{
    test::LoopbackHttpServer server;
    server.respond(200, rssFeed(rssItem("1.0", "https://pastrelo.invalid/1.0")));
    UpdateChecker checker;
    checker.setAllowInsecureLoopbackForTesting(true);
    // runCheck would wait for the end, but here a second check has to be tried while the first is
    // still running.
    QSignalSpy spy(&checker, &UpdateChecker::finished);
    ASSERT_TRUE(checker.check(server.url(), QStringLiteral("1.0")));
    EXPECT_TRUE(checker.isChecking());
    EXPECT_FALSE(checker.check(server.url(), QStringLiteral("1.0")));
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    EXPECT_FALSE(checker.isChecking());
    // Handles events still queued, so that a second finished signal from the refused call would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// HTTPS means a certificate the system trusts: a self-signed one is refused before any request.
TEST(UpdateChecker, RefusesAnUntrustedCertificate)
{
    const std::optional<test::LoopbackCertificate> made = test::makeLoopbackCertificate();
    ASSERT_TRUE(made) << "openssl could not make a test certificate";
    test::LoopbackHttpServer server(made->serverConfiguration);
    server.respond(200, rssFeed(rssItem("9.0", "https://pastrelo.invalid/9.0")));
    // With an http address the check would end as insecureFeedAddress and the certificate would
    // not be tested.
    ASSERT_EQ(server.url().scheme(), QStringLiteral("https"));
    UpdateChecker checker;
    const UpdateCheckResult result = runCheck(checker, server.url(), QStringLiteral("1.0"));
    // The address passes the https rule, so the refusal comes from the TLS handshake and is
    // reported as a network error. The loopback seam is left off, as https does not need it.
    EXPECT_EQ(result.outcome, Outcome::networkError);
    EXPECT_FALSE(result.errorDescription.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}
