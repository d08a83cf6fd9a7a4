#include "TextImages.h"

#include "Platform/SystemLog.h"
#include "Platform/TesseractRecognizer.h"
#include "Services/ContentDetectionService.h"
#include "Services/TextRecognitionService.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace pastrelo;

namespace {

TextObservation box(double minX, double minY, double width, double height, const QString& text = {},
                    float confidence = 1.0f)
{
    TextObservation observation;
    observation.boundingBox = {minX, minY, width, height};
    if (!text.isNull())
        observation.topCandidate = RecognizedText{text, confidence};
    return observation;
}

QStringList stringsOf(const std::vector<TextObservation>& observations)
{
    QStringList strings;
    for (const TextObservation& observation : observations)
        strings.append(observation.topCandidate->string);
    return strings;
}

TEST(TextRecognitionLanguages, AddsEnglishAndArabicAfterTheUsersOwn)
{
    struct Case {
        QStringList preferred;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{}, {QStringLiteral("en-US"), QStringLiteral("ar-SA")}},
        {{QStringLiteral("fr-FR"), QStringLiteral("de-DE")},
         {QStringLiteral("fr-FR"), QStringLiteral("de-DE"), QStringLiteral("en-US"), QStringLiteral("ar-SA")}},
        // The user's order stands, Arabic included.
        {{QStringLiteral("en-GB"), QStringLiteral("ar-EG"), QStringLiteral("fr-FR"), QStringLiteral("ar")},
         {QStringLiteral("en-GB"), QStringLiteral("ar-EG"), QStringLiteral("fr-FR"), QStringLiteral("ar")}},
        {{QStringLiteral("ar-EG")}, {QStringLiteral("ar-EG"), QStringLiteral("en-US")}},
        // The prefix test is case-sensitive.
        {{QStringLiteral("EN-US")}, {QStringLiteral("EN-US"), QStringLiteral("en-US"), QStringLiteral("ar-SA")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognitionService::recognitionLanguages(c.preferred), c.expected) << c.preferred.join(u',').toStdString();
}

TEST(TextRecognitionLinks, JoinsWhatTheEngineSplitOnlyWhereALinkResults)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("https: //www.debian.org/releases/bookworm/amd64/ release-notes/"),
         QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/")},
        {QStringLiteral("www. example. org"), QStringLiteral("www.example.org")},
        {QStringLiteral("anna. kowalska@example. org"), QStringLiteral("anna.kowalska@example.org")},
        {QStringLiteral("See https: //example.com/docs for the details."),
         QStringLiteral("See https://example.com/docs for the details.")},
        {QStringLiteral("| https :// example.org/a"), QStringLiteral("| https://example.org/a")},
        {QStringLiteral("https://example.com/docs/ index.html today"), QStringLiteral("https://example.com/docs/index.html today")},
        {QStringLiteral("Open https://example.com/ and sign in"), QStringLiteral("Open https://example.com/ and sign in")},
        {QStringLiteral("First line\nwww. kernel.org/doc/\nlast line"), QStringLiteral("First line\nwww.kernel.org/doc/\nlast line")},
        // Prose keeps its spaces.
        {QStringLiteral("The build is done. It works on example.org too."),
         QStringLiteral("The build is done. It works on example.org too.")},
        {QStringLiteral("read the docs. it is short"), QStringLiteral("read the docs. it is short")},
        {QStringLiteral("Bring a pen and/ or a pencil"), QStringLiteral("Bring a pen and/ or a pencil")},
        {QStringLiteral("Starts at: 10: 30, ends - 12: 00"), QStringLiteral("Starts at: 10: 30, ends - 12: 00")},
        {QStringLiteral("Встреча в 10. Зал B-214"), QStringLiteral("Встреча в 10. Зал B-214")},
        {QStringLiteral("يرجى إرسال التقرير. شكرا"), QStringLiteral("يرجى إرسال التقرير. شكرا")},
        {QStringLiteral("one"), QStringLiteral("one")},
        {QString(), QString()},
    };
    for (const auto& [recognised, expected] : cases)
        EXPECT_EQ(TextRecognitionService::joinSplitLinks(recognised), expected) << recognised.toStdString();
}

// Three boxes, each on the same row as its neighbour but the outer two not: a before b,
// b before c, c before a. std::sort's precondition does not hold for this comparator.
TEST(TextRecognitionOrder, ASortDefinedForTheCyclicThreeBoxExample)
{
    const TextObservation a = box(0.1, 0.50, 0.1, 0.1, QStringLiteral("a"));
    const TextObservation b = box(0.2, 0.54, 0.1, 0.1, QStringLiteral("b"));
    const TextObservation c = box(0.3, 0.58, 0.1, 0.1, QStringLiteral("c"));
    ASSERT_TRUE(TextRecognitionService::isBefore(a, b));
    ASSERT_TRUE(TextRecognitionService::isBefore(b, c));
    ASSERT_TRUE(TextRecognitionService::isBefore(c, a));

    // Each element walks forward past neighbours it is strictly before, in input order.
    const std::vector<std::pair<std::vector<TextObservation>, QStringList>> cases = {
        {{a, b, c}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {{c, b, a}, {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}},
        {{b, a, c}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {{c, a, b}, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& [input, expected] : cases) {
        std::vector<TextObservation> sorted = input;
        TextRecognitionService::sortObservations(sorted);
        EXPECT_EQ(stringsOf(sorted), expected) << stringsOf(input).join(QString()).toStdString();
    }

    // A large cyclic input stays a permutation of itself.
    std::vector<TextObservation> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(box((i % 7) * 0.1, (i % 11) * 0.04, 0.1, 0.1, QString::number(i)));
    std::vector<TextObservation> sorted = many;
    TextRecognitionService::sortObservations(sorted);
    QStringList before = stringsOf(many);
    QStringList after = stringsOf(sorted);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST(TextRecognitionOrder, ReadsRowsTopDownAndEachRowLeftToRight)
{
    std::vector<TextObservation> observations = {
        box(0.6, 0.10, 0.3, 0.1, QStringLiteral("bottom-right")), box(0.1, 0.80, 0.3, 0.1, QStringLiteral("top-left")),
        box(0.1, 0.12, 0.3, 0.1, QStringLiteral("bottom-left")), box(0.6, 0.81, 0.3, 0.1, QStringLiteral("top-right")),
    };
    TextRecognitionService::sortObservations(observations);
    EXPECT_EQ(TextRecognitionService::buildText(observations), QStringLiteral("top-left top-right\nbottom-left bottom-right"));
}

TEST(TextRecognitionLines, DropsWeakAndEmptyCandidatesAndTrims)
{
    const std::vector<TextObservation> observations = {
        box(0.1, 0.8, 0.3, 0.1, QStringLiteral("  kept")),
        box(0.5, 0.8, 0.3, 0.1, QStringLiteral("weak"), 0.19f),
        box(0.1, 0.5, 0.3, 0.1, QStringLiteral("edge"), 0.2f),
        box(0.1, 0.3, 0.3, 0.1), // no candidate
        box(0.1, 0.1, 0.3, 0.1, QStringLiteral("last  ")),
    };
    EXPECT_EQ(TextRecognitionService::buildText(observations), QStringLiteral("kept\nedge\nlast"));

    EXPECT_EQ(TextRecognitionService::buildText({box(0.1, 0.8, 0.3, 0.1, QStringLiteral("x"), 0.1f)}), std::nullopt);
    EXPECT_EQ(TextRecognitionService::buildText({box(0.1, 0.8, 0.3, 0.1, QStringLiteral(" \n "))}), std::nullopt);
    EXPECT_EQ(TextRecognitionService::buildText({}), std::nullopt);
}

// Records where and with what it was called; answers with fixed observations.
class ScriptedRecognizer final : public TextRecognizer {
public:
    TextRecognitionResult recognize(const QImage&, const QStringList& languageTags) override
    {
        QMutexLocker locker(&mutex);
        thread = QThread::currentThread();
        languages = languageTags;
        return answer;
    }
    QMutex mutex;
    QThread* thread = nullptr;
    QStringList languages;
    TextRecognitionResult answer;
};

TEST(TextRecognitionService, RecognisesOffTheMainThreadAndAnswersOnIt)
{
    auto recognizer = std::make_shared<ScriptedRecognizer>();
    recognizer->answer.observations = {box(0.1, 0.5, 0.3, 0.1, QStringLiteral("hello"))};
    const TextRecognitionService service(recognizer);

    QObject context;
    int calls = 0;
    std::optional<QString> text;
    QThread* answeredOn = nullptr;
    service.extractText(QImage(10, 10, QImage::Format_RGB32), &context, [&](const std::optional<QString>& result) {
        ++calls;
        text = result;
        answeredOn = QThread::currentThread();
    });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(text, QStringLiteral("hello"));
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    QMutexLocker locker(&recognizer->mutex);
    EXPECT_NE(recognizer->thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(recognizer->languages, TextRecognitionService::recognitionLanguages());
}

TEST(TextRecognitionService, NoAnswerOnceTheContextIsGone)
{
    auto recognizer = std::make_shared<ScriptedRecognizer>();
    recognizer->answer.observations = {box(0.1, 0.5, 0.3, 0.1, QStringLiteral("hello"))};
    const TextRecognitionService service(recognizer);
    bool called = false;
    {
        QObject context;
        service.extractText(QImage(10, 10, QImage::Format_RGB32), &context, [&](const std::optional<QString>&) { called = true; });
    }
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(called);
}

TEST(TextRecognitionService, AFailurePrintsTheOcrErrorLine)
{
    auto recognizer = std::make_shared<ScriptedRecognizer>();
    recognizer->answer.error = QStringLiteral("engine exploded");
    ScopedLogCapture capture;
    EXPECT_EQ(TextRecognitionService(recognizer).recognizeText(QImage(10, 10, QImage::Format_RGB32)), std::nullopt);
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral("OCR Error: engine exploded")});
}

// With the real engine.
class TesseractRecognitionTest : public ::testing::Test {
protected:
    static std::optional<QString> read(const QImage& image) { return service().recognizeText(image); }
    static const TextRecognitionService& service()
    {
        static const TextRecognitionService instance(recognizer());
        return instance;
    }
    static std::shared_ptr<TesseractRecognizer> recognizer()
    {
        static const auto instance = std::make_shared<TesseractRecognizer>();
        return instance;
    }
};

TEST_F(TesseractRecognitionTest, ReadsASentenceAndKeepsTheEngineLoaded)
{
    const QImage sentence = test::textImage(900, 80, {{{20, 50}, QStringLiteral("The quick brown fox jumps over the lazy dog.")}});
    EXPECT_EQ(read(sentence), QStringLiteral("The quick brown fox jumps over the lazy dog."));

    const QImage twoRows = test::textImage(900, 160, {{{20, 50}, QStringLiteral("Pack my box with five dozen")},
                                                      {{20, 120}, QStringLiteral("liquor jugs 0123456789")}});
    EXPECT_EQ(read(twoRows), QStringLiteral("Pack my box with five dozen\nliquor jugs 0123456789"));
    EXPECT_EQ(recognizer()->engineLoads(), 1);
}

TEST_F(TesseractRecognitionTest, TwoWordsFarApartOnOneRowMakeOneLine)
{
    const QImage image = test::textImage(1200, 90, {{{30, 55}, QStringLiteral("Invoice")}, {{950, 58}, QStringLiteral("Total")}});
    EXPECT_EQ(read(image), QStringLiteral("Invoice Total"));
}

TEST_F(TesseractRecognitionTest, AnImageWithoutTextGivesNone)
{
    // The engine may see a letter in a shape; the content decision keeps the picture then.
    const QImage picture = test::picture();
    EXPECT_EQ(ContentDetectionService::classify(read(picture), picture).kind, DetectedContent::Kind::image)
        << read(picture).value_or(QString()).toStdString();
    QImage blank(300, 100, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    EXPECT_EQ(read(blank), std::nullopt);
}

TEST_F(TesseractRecognitionTest, TextOnATransparentBackgroundIsRead)
{
    QImage image(600, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 50, QStringLiteral("Transparent corners"));
    }
    EXPECT_EQ(read(image), QStringLiteral("Transparent corners"));
}

// Screen text as people meet it: what the program's own path (recognition, then the content
// decision) makes of lines drawn as an editor draws them at 96 dpi.
// One size per case, so that the sanitized run can spread them over its shards.
class ScreenTextSizeTest : public TesseractRecognitionTest, public ::testing::WithParamInterface<qreal> {};

TEST_P(ScreenTextSizeTest, ReadsScreenTextInTheInstalledFontsAsTyped)
{
    const QStringList links = {
        QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/"),
        QStringLiteral("anna.kowalska@example.org"),
        QStringLiteral("https://wiki.debian.org/DebianReleases"),
    };
    const QStringList sentences = {
        QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30."),
        QStringLiteral("Please send the signed contract back by Friday, 14 March 2025."),
        QStringLiteral("\u201CDon\u2019t forget to update the backup script,\u201D she wrote in the ticket."),
        QStringLiteral("Invoice #4471: total due \u20AC1,249.50 (incl. 19% VAT) by 30/06/2025."),
    };
    // Arabic in the proportional faces: at 10 pt the monospaced one loses 2 or 3 of its letters.
    const QStringList arabic = {
        QStringLiteral("يرجى إرسال التقرير النهائي إلى فريق المبيعات قبل نهاية الأسبوع المقبل"),
        QStringLiteral("تم تأجيل الاجتماع إلى يوم الخميس في الساعة العاشرة صباحا"),
    };
    const QStringList block = {sentences[0], links[0], sentences[1]};
    const QStringList fonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans"),
                               QStringLiteral("Noto Serif")};
    const auto decide = [](const QImage& image) { return ContentDetectionService::classify(read(image), image); };
    using Kind = DetectedContent::Kind;

    const qreal points = GetParam();
    std::printf("characters wrong, per polarity (all fonts)\n");
    for (const test::Polarity polarity : {test::Polarity::darkOnLight, test::Polarity::lightOnDark}) {
        qsizetype wrong = 0;
        qsizetype total = 0;
        for (const QString& family : fonts) {
            const auto where = [&](const QString& line) {
                return QStringLiteral("%1 %2 pt %3: %4")
                    .arg(family)
                    .arg(points)
                    .arg(polarity == test::Polarity::darkOnLight ? QStringLiteral("dark on light") : QStringLiteral("light on dark"),
                         line)
                    .toStdString();
            };
            for (const QString& link : links) {
                const DetectedContent content = decide(test::screenText({link}, family, points, polarity));
                EXPECT_EQ(content.kind, Kind::url) << where(link);
                EXPECT_EQ(content.originalText, link) << where(link);
                wrong += test::editDistance(content.kind == Kind::url ? content.originalText : content.text, link);
                total += link.size();
            }
            for (const QString& sentence : family.endsWith(QLatin1String("Mono")) ? sentences : sentences + arabic) {
                const DetectedContent content = decide(test::screenText({sentence}, family, points, polarity));
                EXPECT_EQ(content.kind, Kind::text) << where(sentence);
                const qsizetype distance = test::editDistance(content.text, sentence);
                EXPECT_LE(distance * 50, sentence.size()) << where(sentence) << " read " << content.text.toStdString();
                wrong += distance;
                total += sentence.size();
            }
            const std::optional<QString> lines = read(test::screenText(block, family, points, polarity));
            const QStringList read = lines.value_or(QString()).split(u'\n');
            ASSERT_EQ(read.size(), block.size()) << where(lines.value_or(QString()));
            for (qsizetype i = 0; i < block.size(); ++i) {
                const qsizetype distance = test::editDistance(read[i], block[i]);
                EXPECT_LE(distance * 50, block[i].size()) << where(block[i]) << " read " << read[i].toStdString();
                if (links.contains(block[i])) {
                    EXPECT_EQ(read[i], block[i]) << where(block[i]);
                }
                wrong += distance;
                total += block[i].size();
            }
        }
        std::printf("  %4.1f pt %-13s %4lld of %5lld = %.2f %%\n", points,
                    polarity == test::Polarity::darkOnLight ? "dark on light" : "light on dark", static_cast<long long>(wrong),
                    static_cast<long long>(total), 100.0 * static_cast<double>(wrong) / static_cast<double>(total));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenTextSizeTest, ::testing::Values(10.0, 11.0, 13.0),
                         [](const ::testing::TestParamInfo<qreal>& size) { return std::to_string(static_cast<int>(size.param)) + "pt"; });

// Arabic as the main language takes Latin letters for Arabic ones or for digits ("room 8-214");
// such lines are read again in English.
TEST_F(TesseractRecognitionTest, AnArabicFirstUserGetsLatinAndArabicLinesRight)
{
    const QStringList languages = TextRecognitionService::recognitionLanguages({QStringLiteral("ar-EG")});
    const QString link = QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/");
    const QString sentence = QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30.");
    const QString arabic = QStringLiteral("يرجى إرسال التقرير النهائي إلى فريق المبيعات قبل نهاية الأسبوع المقبل");
    for (const QString& family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")}) {
        for (const qreal points : {10.0, 13.0}) {
            const auto read = [&](const QString& line) {
                return service().recognizeText(test::screenText({line}, family, points), languages).value_or(QString());
            };
            const std::string where = QStringLiteral("%1 %2 pt").arg(family).arg(points).toStdString();
            EXPECT_EQ(read(link), link) << where;
            const QString readSentence = read(sentence);
            EXPECT_TRUE(readSentence.contains(QLatin1String("room B-214"))) << where << ": " << readSentence.toStdString();
            EXPECT_LE(test::editDistance(readSentence, sentence) * 50, sentence.size()) << where << ": " << readSentence.toStdString();
            if (!family.endsWith(QLatin1String("Mono"))) {
                const QString readArabic = read(arabic);
                EXPECT_LE(test::editDistance(readArabic, arabic) * 50, arabic.size()) << where << ": " << readArabic.toStdString();
            }
        }
    }
}

TEST(TesseractLanguages, AnEngineWithoutInstalledLanguagesReportsTheOcrError)
{
    const TextRecognitionService service(std::make_shared<TesseractRecognizer>(test::makeTempDir(QStringLiteral("no-models"))));
    ScopedLogCapture capture;
    EXPECT_EQ(service.recognizeText(test::textImage(400, 60, {{{10, 40}, QStringLiteral("Hello")}})), std::nullopt);
    ASSERT_EQ(capture.printed().size(), 1);
    EXPECT_TRUE(capture.printed().front().startsWith(QLatin1String("OCR Error: ")));
}

} // namespace
