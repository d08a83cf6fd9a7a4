/*
 * Tests run from plain text up to whole images: finding a link in a string, classifying text that
 * is already recognised, and analysing an image asynchronously through recognition. The first two
 * levels are tables of inputs run synchronously, so the borderline rules are checked without
 * recognition. The image tests start an analysis and wait for its callback to deliver a result.
 * Where there is no usable text, or recognition fails, the image itself must come back as the
 * content.
 */
#include "TextImages.h"

#include "Platform/TesseractRecognizer.h"
#include "Services/ContentDetectionService.h"
#include "Services/URLDetectionService.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

TEST(URLDetectionService, FindsTheLinkThatTheWholeTextIs)
{
    struct Case {
        QString text;
        std::optional<QString> url;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("https://example.com/docs?id=4"), QStringLiteral("https://example.com/docs?id=4")},
        {QStringLiteral("  HTTP://Example.com/Path \n"), QStringLiteral("http://example.com/Path")},
        {QStringLiteral("example.com"), QStringLiteral("http://example.com")},
        {QStringLiteral("www.example.org/a"), QStringLiteral("http://www.example.org/a")},
        {QStringLiteral("bob@example.com"), QStringLiteral("mailto:bob@example.com")},
        // The first link may leave out up to two characters of the text, counted as the user sees them.
        {QStringLiteral("example.com!!"), QStringLiteral("http://example.com")},
        {QStringLiteral("example.com!!!"), std::nullopt},
        {QStringLiteral("example.com \U0001F44D\U0001F3FD"), QStringLiteral("http://example.com")},
        {QStringLiteral("https://example.com and a few more words"), std::nullopt},
        // "www." names the detector does not take get https:// put in front.
        {QStringLiteral("www.intranet"), QStringLiteral("https://www.intranet")},
        {QStringLiteral("www.exa mple"), std::nullopt},
        {QStringLiteral("https://"), std::nullopt},
        // Misread addresses are text, as the history's classifier has them.
        {QStringLiteral("https:/Awww.debian.org/releases/"), std::nullopt},
        {QStringLiteral("| ttps 2// www.debian-0 rg/"), std::nullopt},
        {QStringLiteral("https://www.debian-0 rg/releases/"), std::nullopt},
        {QStringLiteral("Hello world"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QUrl> url = URLDetectionService::detectURL(c.text);
        // A mismatch ends the test here, so the expected link is never dereferenced when the row
        // has none.
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            EXPECT_EQ(url->toString(), *c.url);
        }
    }
}

TEST(ContentDetectionService, ClassifiesRecognisedText)
{
    const QImage image = test::picture(20, 20);
    using Kind = DetectedContent::Kind;
    struct Case {
        std::optional<QString> text;
        Kind kind;
    };
    // The rows put the border at two letters or digits: "a - 1" has two and is text, while "7" has
    // one and the punctuation row none, so both stay images. An accent written as its own code
    // point does not count as a second letter.
    const std::vector<Case> cases = {
        {std::nullopt, Kind::image},
        {QStringLiteral("a"), Kind::image},
        {QStringLiteral("7"), Kind::image},
        {QStringLiteral("e\u0301"), Kind::image}, // one letter made of two code points
        {QStringLiteral("!!! ??? --"), Kind::image},
        {QStringLiteral("ab"), Kind::text},
        {QStringLiteral("a - 1"), Kind::text},
        {QStringLiteral("مرحبا"), Kind::text},
        {QStringLiteral("https://example.com/x"), Kind::url},
    };
    for (const Case& c : cases) {
        // The row for no recognised text holds no string, so the trace needs a substitute.
        SCOPED_TRACE(c.text.value_or(QStringLiteral("(none)")).toStdString());
        const DetectedContent content = ContentDetectionService::classify(c.text, image);
        EXPECT_EQ(content.kind, c.kind);
        if (c.kind == Kind::text) {
            EXPECT_EQ(content.text, *c.text);
        }
        if (c.kind == Kind::image) {
            EXPECT_EQ(content.image, image);
        }
        if (c.kind == Kind::url) {
            EXPECT_EQ(content.url, QUrl(*c.text));
            EXPECT_EQ(content.originalText, *c.text);
        }
    }
}

class ContentAnalysisTest : public ::testing::Test {
protected:
    // Runs one analysis to its end and returns the answer, so that the tests can read as if it
    // were synchronous. Since it returns a value, it can only use EXPECT checks; gtest's ASSERT
    // macros need a void function.
    DetectedContent analyze(const QImage& image)
    {
        // Built on the first call and shared by the later ones in the same process.
        static const ContentDetectionService service;
        QObject context;
        std::optional<DetectedContent> result;
        QThread* answeredOn = nullptr;
        service.analyze(image, &context, [&](const DetectedContent& content) {
            result = content;
            answeredOn = QThread::currentThread();
        });
        // The answer must not arrive from inside the call itself; a callback run synchronously
        // would fail here.
        EXPECT_FALSE(result.has_value());
        // Recognition under the sanitizers on a busy machine can take many times its usual second.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
        // Callers may touch main-thread objects in the callback, so it has to run on the
        // application's thread.
        EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
        // After a timeout there is no result, and a default one is returned instead of
        // dereferencing an empty optional.
        return result.value_or(DetectedContent{});
    }
};

TEST_F(ContentAnalysisTest, ASentenceGivesText)
{
    const DetectedContent content = analyze(test::textImage(900, 80, {{{20, 50}, QStringLiteral("Meet me at the station at noon.")}}));
    EXPECT_EQ(content.kind, DetectedContent::Kind::text);
    EXPECT_EQ(content.text, QStringLiteral("Meet me at the station at noon."));
}

TEST_F(ContentAnalysisTest, ALinkGivesTheLinkAndItsText)
{
    const DetectedContent content = analyze(test::textImage(900, 80, {{{20, 50}, QStringLiteral("https://example.com/docs/page?id=42")}}));
    ASSERT_EQ(content.kind, DetectedContent::Kind::url);
    EXPECT_EQ(content.url, QUrl(QStringLiteral("https://example.com/docs/page?id=42")));
    EXPECT_EQ(content.originalText, QStringLiteral("https://example.com/docs/page?id=42"));
}

TEST_F(ContentAnalysisTest, AnImageWithoutTextGivesTheImage)
{
    const QImage image = test::picture();
    const DetectedContent content = analyze(image);
    EXPECT_EQ(content.kind, DetectedContent::Kind::image);
    EXPECT_EQ(content.image, image);
}

TEST(ContentAnalysis, FailedRecognitionGivesTheImage)
{
    // The recogniser is pointed at a newly made directory with no models in it, which makes
    // recognition fail.
    const ContentDetectionService service(
        TextRecognitionService(std::make_shared<TesseractRecognizer>(test::makeTempDir(QStringLiteral("no-models")))));
    // The picture does contain text, so an image result comes from the failure and not from having
    // nothing to read.
    const QImage image = test::textImage(400, 60, {{{10, 40}, QStringLiteral("Hello there")}});
    QObject context;
    std::optional<DetectedContent> result;
    service.analyze(image, &context, [&](const DetectedContent& content) { result = content; });
    // Stops the test on a timeout, because the lines below dereference the result.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->kind, DetectedContent::Kind::image);
    EXPECT_EQ(result->image, image);
}

} // namespace
