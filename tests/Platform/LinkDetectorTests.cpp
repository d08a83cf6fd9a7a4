#include "Platform/LinkDetector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pastrelo;

namespace {

struct Found {
    QString text;
    QString url;
};

std::vector<Found> find(const QString& text)
{
    std::vector<Found> found;
    for (const LinkMatch& match : LinkDetector::links(text))
        found.push_back({text.mid(match.position, match.length), match.url.toString()});
    return found;
}

TEST(LinkDetector, FindsLinksAndTheirExtent)
{
    struct Case {
        QString text;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("see https://example.com/a?b=1."),
         {{QStringLiteral("https://example.com/a?b=1"), QStringLiteral("https://example.com/a?b=1")}}},
        {QStringLiteral("(https://en.wikipedia.org/wiki/Foo_(bar))"),
         {{QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"), QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)")}}},
        {QStringLiteral("ftp://files.example.com/x.zip, then"),
         {{QStringLiteral("ftp://files.example.com/x.zip"), QStringLiteral("ftp://files.example.com/x.zip")}}},
        {QStringLiteral("http://localhost:8080/x"), {{QStringLiteral("http://localhost:8080/x"), QStringLiteral("http://localhost:8080/x")}}},
        {QStringLiteral("Visit www.example.com."), {{QStringLiteral("www.example.com"), QStringLiteral("http://www.example.com")}}},
        {QStringLiteral("example.org/path#top"), {{QStringLiteral("example.org/path#top"), QStringLiteral("http://example.org/path#top")}}},
        {QStringLiteral("shop.example.co.uk:8443/cart"),
         {{QStringLiteral("shop.example.co.uk:8443/cart"), QStringLiteral("http://shop.example.co.uk:8443/cart")}}},
        {QStringLiteral("mail bob.smith@example.com now"),
         {{QStringLiteral("bob.smith@example.com"), QStringLiteral("mailto:bob.smith@example.com")}}},
        {QStringLiteral("mailto:someone@example.com"),
         {{QStringLiteral("mailto:someone@example.com"), QStringLiteral("mailto:someone@example.com")}}},
        {QStringLiteral("two: a.com and \u201Chttps://b.org\u201D"),
         {{QStringLiteral("a.com"), QStringLiteral("http://a.com")}, {QStringLiteral("https://b.org"), QStringLiteral("https://b.org")}}},
        {QStringLiteral("URL:https://example.com/a\u3002"), {{QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/a")}}},
        {QStringLiteral("xn--fsqu00a.xn--0zwm56d"), {{QStringLiteral("xn--fsqu00a.xn--0zwm56d"), QStringLiteral("http://xn--fsqu00a.xn--0zwm56d")}}},
        {QStringLiteral("https://例子.测试/路径"), {{QStringLiteral("https://例子.测试/路径"), QStringLiteral("https://xn--fsqu00a.xn--0zwm56d/路径")}}},
        // Not links.
        {QStringLiteral("version 3.14 of file.txt"), {}},
        {QStringLiteral("Mr.Smith, e.g. this"), {}},
        {QStringLiteral("https:// and http://"), {}},
        {QStringLiteral("user@localhost"), {}},
        {QStringLiteral("name:example.com ahttps://example.com"), {}},
        {QStringLiteral("support.example.com@evil"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::vector<Found> found = find(c.text);
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].text, c.expected[i].text);
            EXPECT_EQ(found[i].url, c.expected[i].url);
        }
    }
}

TEST(LinkDetector, TellsAWellFormedAddressFromAMisreadOne)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://www.debian.org/releases/bookworm/amd64/release-notes/", true},
        {"http://localhost:8080/x?y=1#z", true},
        {"ftp://ftp.example.org", true},
        {"https://[2001:db8::1]/", true},
        {"https://anna@example.org/", true},
        {"https://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/", true},
        {"https:/Awww.debian.org/", false},
        {"https//www.debian.org/", false},
        {"[rttes ://www.debian.org/", false},
        {"https://www..debian.org/", false},
        {"https://www.debian-0 rg/", false},
        {"https://:80/", false},
        {"https://example.org:/", false},
        {"https://example.org/a\u201D", false},
        {"://example.org", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LinkDetector::isWellFormedAddress(QString::fromUtf8(text)), expected) << text;
}

} // namespace
