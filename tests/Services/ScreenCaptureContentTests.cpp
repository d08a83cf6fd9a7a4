#include "ScreenFixtures.h"

#include "Core/Clipboard/ClipboardClassifier.h"
#include "Platform/TesseractRecognizer.h"
#include "Services/ContentDetectionService.h"
#include "Services/TextRecognitionService.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pastrelo;

namespace {

const TextRecognitionService& service()
{
    static const TextRecognitionService instance(std::make_shared<TesseractRecognizer>());
    return instance;
}

// What the history makes of what the capture wrote: its plain text decides.
ClipboardType storedAs(const DetectedContent& content)
{
    namespace CC = ClipboardClassifier;
    switch (content.kind) {
    case DetectedContent::Kind::image:
        return CC::classify({QString(CC::pngType)}, std::nullopt);
    case DetectedContent::Kind::url:
        return CC::classify({QString(CC::fileURLType), QString(CC::plainTextType)}, content.originalText);
    case DetectedContent::Kind::text:
        return CC::classify({QString(CC::plainTextType)}, content.text);
    }
    return ClipboardType::unknown;
}

// Each capture as the program's own path makes it: recognition, the content decision, and
// what the history files the clipboard's content as.
TEST(ScreenCaptureContent, EachCaptureGivesWhatTheUserFramed)
{
    const QString out = QStringLiteral(PASTRELO_BINARY_DIR "/test-output/screen-fixtures");
    QDir().mkpath(out);
    const QStringList english = {QStringLiteral("en-US"), QStringLiteral("ar-SA")};
    for (const test::ScreenFixture& fixture : test::screenFixtures()) {
        SCOPED_TRACE(fixture.name.toStdString());
        fixture.image.save(out + QLatin1Char('/') + QString(fixture.name).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-")) + QStringLiteral(".png"));
        const std::optional<QString> text = service().recognizeText(fixture.image, english);
        const DetectedContent content = ContentDetectionService::classify(text, fixture.image);
        const std::string read = text.value_or(QStringLiteral("(nothing)")).toStdString();
        switch (fixture.expected) {
        case test::Expected::picture:
            EXPECT_EQ(content.kind, DetectedContent::Kind::image) << read;
            EXPECT_EQ(storedAs(content), ClipboardType::image);
            break;
        case test::Expected::link:
            if (content.kind != DetectedContent::Kind::url) {
                ADD_FAILURE() << "not a link: " << read;
                break;
            }
            EXPECT_EQ(content.originalText, fixture.text);
            if (fixture.text.startsWith(QLatin1String("http"))) {
                EXPECT_EQ(content.url, QUrl(fixture.text));
                EXPECT_EQ(storedAs(content), ClipboardType::url);
            }
            break;
        case test::Expected::text: {
            if (content.kind != DetectedContent::Kind::text) {
                ADD_FAILURE() << "not text: " << read;
                break;
            }
            EXPECT_EQ(storedAs(content), ClipboardType::text);
            const auto compared = [&fixture](QString t) { return fixture.code ? t.remove(u' ') : t; };
            const qsizetype wrong = test::editDistance(compared(content.text), compared(fixture.text));
            EXPECT_LE(wrong * 50, compared(fixture.text).size()) << read;
            std::printf("  %-44s %3lld of %3lld wrong\n", qPrintable(fixture.name), static_cast<long long>(wrong),
                        static_cast<long long>(fixture.text.size()));
            break;
        }
        }
    }
}

// What a user of a Cyrillic locale meets: Latin lines (a link, English, French) read again with
// the Latin models, and their own language read with theirs.
TEST(ScreenCaptureContent, ARussianUserGetsLatinAndCyrillicLinesRight)
{
    const QStringList languages = TextRecognitionService::recognitionLanguages({QStringLiteral("ru-RU")});
    if (!TesseractRecognizer::installedLanguages(TesseractRecognizer::defaultDataPath()).contains(QStringLiteral("rus")))
        GTEST_SKIP() << "tesseract-ocr-rus is not installed (scripts/install-deps.sh installs it)";
    const QStringList lines = {
        QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/"),
        QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30."),
        QStringLiteral("La r\u00E9union est d\u00E9plac\u00E9e au deuxi\u00E8me \u00E9tage, salle B-214."),
        QStringLiteral("\u0412\u0441\u0442\u0440\u0435\u0447\u0430 \u043F\u0435\u0440\u0435\u043D\u0435\u0441\u0435\u043D\u0430 "
                       "\u0432 \u0437\u0430\u043B 214 \u043D\u0430 \u0432\u0442\u043E\u0440\u043E\u043C "
                       "\u044D\u0442\u0430\u0436\u0435."),
    };
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")}) {
        for (const QString& line : lines) {
            const QString read = service().recognizeText(test::screenText({line}, family, 11), languages).value_or(QString());
            EXPECT_LE(test::editDistance(read, line) * 50, line.size()) << family.toStdString() << ": " << read.toStdString();
        }
    }
}

} // namespace
