#include "ScreenFixtures.h"

#include "Core/Clipboard/ClipboardClassifier.h"
#include "Platform/TesseractRecognizer.h"
#include "Services/ContentDetectionService.h"
#include "Services/TextRecognitionService.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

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

// What the capture makes of one region: recognition, the content decision, and what the history
// files the clipboard's content as.
void expectWhatWasFramed(const test::ScreenFixture& fixture, const QStringList& languages)
{
    const std::optional<QString> text = service().recognizeText(fixture.image, languages);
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
        EXPECT_EQ(content.originalText.toStdString(), fixture.text.toStdString());
        if (fixture.text.startsWith(QLatin1String("http"))) {
            EXPECT_EQ(content.url.toString().toStdString(), QUrl(fixture.text).toString().toStdString());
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

const QStringList english = {QStringLiteral("en-US"), QStringLiteral("ar-SA")};

TEST(ScreenCaptureContent, EachCaptureGivesWhatTheUserFramed)
{
    const QString out = QStringLiteral(PASTRELO_BINARY_DIR "/test-output/screen-fixtures");
    QDir().mkpath(out);
    for (const test::ScreenFixture& fixture : test::screenFixtures()) {
        SCOPED_TRACE(fixture.name.toStdString());
        fixture.image.save(out + QLatin1Char('/') + QString(fixture.name).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-")) + QStringLiteral(".png"));
        expectWhatWasFramed(fixture, english);
    }
}

// A region of a real screenshot, as the capture cuts it from the grabbed screen.
QImage screenshot(const QString& file)
{
    const QImage image(QStringLiteral(PASTRELO_SOURCE_DIR "/tests/Services/screen-fixtures/") + file);
    EXPECT_FALSE(image.isNull()) << file.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Regions cut from screenshots of a browser, an editor, a terminal and a word processor
// (screen-fixtures/capture.sh makes them): the same measure on pixels nobody drew for the recognizer.
TEST(ScreenCaptureContent, EachRegionOfARealScreenGivesWhatTheUserFramed)
{
    using test::Expected;
    const QString line = QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30.");
    const QString sentence = QStringLiteral("Please send the signed contract back by Friday, 14 March 2025.");
    const QString link = QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/");
    const QString code = QStringLiteral("for (int i = 0; i < n; ++i) { total += prices[i]; }");
    const QString notes = QStringList{sentence, link, code, line}.join(u'\n');
    struct Region {
        QString file;
        Expected expected;
        QString text;
        bool code = false;
    };
    std::vector<Region> regions;
    const auto add = [&regions](QString file, Expected expected, QString text, bool fixedPitch = false) {
        regions.push_back({std::move(file), expected, std::move(text), fixedPitch});
    };
    for (const char* scale : {"x1", "x2"}) {
        const auto file = [scale](const char* name) { return QStringLiteral("chromium-%1-%2.png").arg(QLatin1String(name), QLatin1String(scale)); };
        add(file("line"), Expected::text, line);
        add(file("link"), Expected::link, link);
        add(file("serif"), Expected::text,
                           QStringLiteral("\u201CDon\u2019t forget to update the backup script,\u201D she wrote. The server "
                                          "restarts at\nmidnight, and the old logs are moved to the archive before then."));
        add(file("code"), Expected::text, QStringLiteral("for (int i = 0; i < n; ++i) {\ntotal += prices[i] * 2;\n}"), true);
        add(file("dark-block"), Expected::text,
                           QStringLiteral("Install the package first, then run the command below.\n"
                                          "sudo apt-get install --no-install-recommends tesseract-ocr\n"
                                          "The command prints the version when it is done."));
        add(file("table"), Expected::text, QStringLiteral("Item Qty Price\nApples 3 4.50\nPears 7 12.95\nPlums 12 8.40"));
        add(file("photo"), Expected::picture, {});
    }
    add(QStringLiteral("chromium-dark-line.png"), Expected::text, sentence);
    add(QStringLiteral("chromium-dark-link.png"), Expected::link, QStringLiteral("https://www.kernel.org/doc/html/latest/admin-guide/"));
    add(QStringLiteral("chromium-dark-paragraph.png"), Expected::text,
                       QStringLiteral("Invoice #4471: total due \u20AC1,249.50 (incl. 19% VAT) by 30/06/2025. The backup "
                                      "finished at\n03:12 and took 41 minutes."));
    add(QStringLiteral("chromium-dark-photo.png"), Expected::picture, {});
    for (const char* editor : {"mousepad-8", "mousepad-14"}) {
        const auto file = [editor](const char* name) { return QStringLiteral("%1-%2.png").arg(QLatin1String(editor), QLatin1String(name)); };
        add(file("line"), Expected::text, sentence);
        add(file("link"), Expected::link, link);
        // At 8 pt the engine reads "+=" as "+" at every enlargement.
        add(file("code"), Expected::text, code, true);
        add(file("paragraph"), Expected::text, notes);
    }
    add(QStringLiteral("mousepad-toolbar.png"), Expected::picture, {});
    add(QStringLiteral("xterm-fixed-line.png"), Expected::text, sentence);
    add(QStringLiteral("xterm-fixed-link.png"), Expected::link, link);
    // The bitmap font's ";" reads "7", "t" or ":".
    add(QStringLiteral("xterm-fixed-code.png"), Expected::text, code, true);
    add(QStringLiteral("xterm-fixed-paragraph.png"), Expected::text, notes);
    add(QStringLiteral("xterm-dejavu-line.png"), Expected::text, sentence);
    add(QStringLiteral("xterm-dejavu-link.png"), Expected::link, link);
    add(QStringLiteral("xterm-dejavu-paragraph.png"), Expected::text, notes);
    add(QStringLiteral("xterm-dejavu-x2-link.png"), Expected::link, link);
    add(QStringLiteral("xterm-dejavu-x2-code.png"), Expected::text, code, true);
    add(QStringLiteral("xterm-dejavu-x2-paragraph.png"), Expected::text, notes);
    for (const char* scale : {"x1", "x2"}) {
        const auto file = [scale](const char* name) { return QStringLiteral("writer-%1-%2.png").arg(QLatin1String(name), QLatin1String(scale)); };
        add(file("line"), Expected::text, line);
        // Starts over the grey beside the page and the page's edge.
        add(file("paragraph"), Expected::text,
                           QStringLiteral("Thank you for the draft. I have read it twice and marked the places where the figures do not\n"
                                          "match last year\u2019s report; most of them are rounding, but the totals for March and April\n"
                                          "differ by more than the tax."));
        // Underlined as a link and squiggled as a misspelling.
        add(file("email"), Expected::link, QStringLiteral("anna.kowalska@example.org"));
        add(file("link"), Expected::link, QStringLiteral("https://www.debian.org/releases/bookworm/"));
        add(file("table"), Expected::text, QStringLiteral("Item Qty Price\nApples 3 4.50\nPears 7 12.95"));
    }
    for (const Region& region : regions) {
        SCOPED_TRACE(region.file.toStdString());
        expectWhatWasFramed({region.file, screenshot(region.file), region.expected, region.text, region.code}, english);
    }
}

// Blocks of code as an editor at 8 pt and a terminal's bitmap font draw them
// (screen-fixtures/code.txt), a short line of it and a line of a listing (listing.txt): lines
// whose own cells do not show ("==", "&&" and "+=" touch) take the columns of the others, a
// character the engine lost, merged or made up comes back from the cells, and the bitmap font's
// ";" and "!" from their shapes. What the engine reads as another character ("[" as "l") stays.
TEST(ScreenCaptureContent, ABlockOfSmallCodeIsReadCellByCell)
{
    enum class Match { whole, part, start };
    struct Line {
        const char* file;
        qsizetype index;
        QString text;
        Match match;
        qsizetype count = 6; // lines in the file
    };
    constexpr Match whole = Match::whole;
    constexpr Match part = Match::part;
    const QString names = QStringLiteral("std::map<int, std::string> names; names[3] = \"x\";");
    const Line lines[] = {
        {"mousepad-8-block.png", 0, QStringLiteral("(x == "), part},
        {"mousepad-8-block.png", 0, QStringLiteral(" += b; c -= d; }"), part},
        {"mousepad-8-block.png", 3, QStringLiteral("while (n > 0) { s = s * 10 + n % 10; n /= 10; }"), whole},
        {"mousepad-8-block.png", 5, names, whole},
        {"xterm-fixed-block.png", 0, QStringLiteral("(x == 0 && y != 1) {"), part},
        {"xterm-fixed-block.png", 0, QStringLiteral(" += b; c -= d; }"), part},
        {"xterm-fixed-block.png", 2, QStringLiteral("for f in *.log; do gzip -9 \"$f\"; done"), whole},
        {"xterm-fixed-block.png", 5, names, whole},
        // Read "while (n> 0) {s=s*10+n2% 103 n /= 10; }".
        {"xterm-fixed-code-short.png", 0, QStringLiteral("while (n > 0) { s = s * 10 + n % 10; n /= 10; }"), whole, 1},
        // Read "-rur-r--r-- «1 root root 35981 Dec 18 06259 CMakeCache.txt": which "r" is one too
        // many only the other cells' glyphs tell ("w" itself stays misread).
        {"xterm-fixed-listing.png", 0, QStringLiteral("-r"), Match::start, 1},
        {"xterm-fixed-listing.png", 0, QStringLiteral("-r--r-- 1 root root 35981 Dec 18 06:59 CMakeCache.txt"), part, 1},
    };
    std::map<QString, QStringList> read;
    for (const Line& line : lines) {
        const QString file = QLatin1String(line.file);
        if (!read.count(file))
            read[file] = service().recognizeText(screenshot(file), english).value_or(QString()).split(u'\n');
        SCOPED_TRACE(read[file].join(QStringLiteral(" | ")).toStdString());
        ASSERT_EQ(read[file].size(), line.count) << line.file;
        const QString& got = read[file][line.index];
        if (line.match == whole)
            EXPECT_EQ(got.toStdString(), line.text.toStdString()) << line.file;
        else if (line.match == part)
            EXPECT_TRUE(got.contains(line.text)) << line.file << ": " << got.toStdString();
        else
            EXPECT_TRUE(got.startsWith(line.text)) << line.file << ": " << got.toStdString();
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
    // The same on a browser's pixels, at scale 1 and 2.
    const std::pair<const char*, QString> regions[] = {
        {"chromium-russian-x1.png", lines[3]},
        {"chromium-russian-x2.png", lines[3]},
        {"chromium-line-x1.png", QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30.")},
        {"chromium-link-x2.png", lines[0]},
        {"writer-russian-x1.png", lines[3]},
        {"writer-russian-x2.png", lines[3]},
        {"writer-line-x1.png", QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30.")},
    };
    for (const auto& [file, line] : regions) {
        const QString read = service().recognizeText(screenshot(QString::fromLatin1(file)), languages).value_or(QString());
        EXPECT_LE(test::editDistance(read, line) * 50, line.size()) << file << ": " << read.toStdString();
    }
}

} // namespace
