#include "Platform/TesseractRecognizer.h"

#include "Platform/SystemLog.h"
#include "Platform/TextLineMeasure.h"
#include "Services/TextImages.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

TEST(TesseractRecognizer, MapsLanguageTagsToModelNames)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("en-US"), QStringLiteral("eng")},   {QStringLiteral("en"), QStringLiteral("eng")},
        {QStringLiteral("ar-SA"), QStringLiteral("ara")},   {QStringLiteral("ars-SA"), QStringLiteral("ara")},
        {QStringLiteral("fr_FR"), QStringLiteral("fra")},   {QStringLiteral("de-DE"), QStringLiteral("deu")},
        {QStringLiteral("pt-BR"), QStringLiteral("por")},   {QStringLiteral("nb-NO"), QStringLiteral("nor")},
        {QStringLiteral("zh-Hans"), QStringLiteral("chi_sim")}, {QStringLiteral("zh-CN"), QStringLiteral("chi_sim")},
        {QStringLiteral("zh-Hant"), QStringLiteral("chi_tra")}, {QStringLiteral("zh-TW"), QStringLiteral("chi_tra")},
        {QStringLiteral("yue-Hant"), QStringLiteral("chi_tra")}, {QStringLiteral("yue-Hans"), QStringLiteral("chi_sim")},
        {QStringLiteral("sr-Latn-RS"), QStringLiteral("srp_latn")}, {QStringLiteral("sr-RS"), QStringLiteral("srp")},
        {QStringLiteral("C"), QString()},                   {QStringLiteral("xx-YY"), QString()},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(TesseractRecognizer::tesseractCode(tag), code) << tag.toStdString();
}

TEST(TesseractRecognizer, KeepsOnlyInstalledLanguagesInOrderOnce)
{
    const QStringList installed = {QStringLiteral("ara"), QStringLiteral("eng")};
    EXPECT_EQ(TesseractRecognizer::tesseractLanguages({QStringLiteral("ar-SA"), QStringLiteral("de-DE"),
                                                       QStringLiteral("en-GB"), QStringLiteral("en-US")},
                                                      installed),
              (QStringList{QStringLiteral("ara"), QStringLiteral("eng")}));
    EXPECT_EQ(TesseractRecognizer::tesseractLanguages({QStringLiteral("fr-FR"), QStringLiteral("en-US")}, installed),
              QStringList{QStringLiteral("eng")});
    EXPECT_TRUE(TesseractRecognizer::tesseractLanguages({QStringLiteral("fr-FR")}, installed).isEmpty());

    // Models present in a folder; the orientation model is no language.
    const QString dir = test::makeTempDir(QStringLiteral("tessdata"));
    for (const char* name : {"fra.traineddata", "osd.traineddata", "notes.txt"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TesseractRecognizer::installedLanguages(dir), QStringList{QStringLiteral("fra")});
    const QStringList system = TesseractRecognizer::installedLanguages(TesseractRecognizer::defaultDataPath());
    EXPECT_TRUE(system.contains(QStringLiteral("eng")) && system.contains(QStringLiteral("ara"))) << system.join(u' ').toStdString();
}

TEST(TesseractRecognizer, FailsWithAReasonWhenNothingCanBeRecognised)
{
    TesseractRecognizer noModels(test::makeTempDir(QStringLiteral("empty-tessdata")));
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    const TextRecognitionResult result = noModels.recognize(image, {QStringLiteral("en-US")});
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.observations.empty());
    EXPECT_EQ(noModels.engineLoads(), 0);

    TesseractRecognizer recognizer;
    EXPECT_TRUE(recognizer.recognize(QImage(), {QStringLiteral("en-US")}).error.has_value());
}

// Ink rows of the prepared image: how tall the engine sees the text.
int inkRows(const QImage& gray)
{
    int rows = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        rows += std::any_of(row, row + gray.width(), [](uchar v) { return v < 128; }) ? 1 : 0;
    }
    return rows;
}

TEST(TesseractRecognizer, PreparesScreenTextAsDarkOnLightAtTheTrainedSize)
{
    for (const qreal points : {8.0, 10.0, 13.0, 24.0}) {
        for (const test::Polarity polarity : {test::Polarity::darkOnLight, test::Polarity::lightOnDark}) {
            SCOPED_TRACE(points);
            SCOPED_TRACE(polarity == test::Polarity::darkOnLight ? "dark on light" : "light on dark");
            const QImage line = test::screenText({QStringLiteral("Quarterly figures: https://example.org/q3")},
                                                 QStringLiteral("DejaVu Sans"), points, polarity);
            const TesseractRecognizer::PreparedImage prepared = TesseractRecognizer::prepare(line);
            EXPECT_EQ(prepared.inverted, polarity == test::Polarity::lightOnDark);
            EXPECT_EQ(prepared.gray.format(), QImage::Format_Grayscale8);
            // White ground, black ink whatever the theme's colours were.
            EXPECT_EQ(prepared.gray.constScanLine(0)[0], 255);
            EXPECT_EQ(prepared.gray.constScanLine(prepared.margin)[prepared.gray.width() / 2], 255);
            const uchar* row = prepared.gray.constScanLine(prepared.gray.height() / 2);
            EXPECT_LE(*std::min_element(row, row + prepared.gray.width()), 8);
            const int band = inkRows(prepared.gray);
            if (points < 20) {
                EXPECT_NEAR(band, 30, 3); // small text is enlarged to the size the models know
            } else {
                EXPECT_EQ(prepared.scale, 1.0); // large text is left as it is
            }
        }
    }

    // A picture without ink is not enlarged; a huge region stays within bounds.
    QImage plain(400, 300, QImage::Format_RGB32);
    plain.fill(QColor(200, 210, 220));
    EXPECT_EQ(TesseractRecognizer::prepare(plain).scale, 1.0);
    QImage screen(3840, 2160, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        painter.setPen(Qt::black);
        for (int y = 20; y < 2160; y += 16)
            painter.drawText(10, y, QStringLiteral("small print all over a large screen"));
    }
    const TesseractRecognizer::PreparedImage large = TesseractRecognizer::prepare(screen);
    EXPECT_LE(static_cast<double>(large.gray.width() - 2 * large.margin) * (large.gray.height() - 2 * large.margin), 16.1e6);
}

// A photo on a web page, as a browser showed it (its dark hills are the only ink).
QImage browserPhoto(const char* file = "chromium-photo-x1.png")
{
    const QImage photo(QStringLiteral(PASTRELO_SOURCE_DIR "/tests/Services/screen-fixtures/") + QLatin1String(file));
    EXPECT_FALSE(photo.isNull()) << file;
    return photo.convertToFormat(QImage::Format_RGB32);
}

TEST(TesseractRecognizer, LeavesAPhotoUnreadButNotTheTextBesideOrOnIt)
{
    TesseractRecognizer recognizer;
    const QStringList languages = {QStringLiteral("en-US"), QStringLiteral("ar-SA")};
    for (const char* file : {"chromium-photo-x1.png", "chromium-photo-x2.png"}) {
        SCOPED_TRACE(file);
        const QImage photo = browserPhoto(file);
        EXPECT_TRUE(TesseractRecognizer::prepare(photo).photo);
        const TextRecognitionResult result = recognizer.recognize(photo, languages);
        EXPECT_FALSE(result.error.has_value());
        EXPECT_TRUE(result.observations.empty());
    }

    // A caption under the photo, on the page around it, is read.
    const QString caption = QStringLiteral("Evening over the hills, 14 March 2025");
    QImage captioned(250, 400, QImage::Format_RGB32);
    captioned.fill(Qt::white);
    {
        QPainter painter(&captioned);
        painter.drawImage(0, 100, browserPhoto());
        painter.setPen(QColor(40, 40, 40));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        painter.setFont(font);
        painter.drawText(QRect(4, 276, 246, 30), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    EXPECT_FALSE(TesseractRecognizer::prepare(captioned).photo);
    QStringList read;
    for (const TextObservation& observation : recognizer.recognize(captioned, languages).observations) {
        if (observation.topCandidate)
            read.append(observation.topCandidate->string);
    }
    EXPECT_LE(test::editDistance(read.join(u' '), caption) * 50, caption.size()) << read.join(u'|').toStdString();

    // Letters on the dark mass, and on a flat panel just dark enough to be ink itself, leave the
    // region to the engine.
    QImage lettered = browserPhoto();
    {
        QPainter painter(&lettered);
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(8, 146, 120, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Alps 2025"));
    }
    EXPECT_FALSE(TesseractRecognizer::prepare(lettered).photo);
    QImage panel(360, 200, QImage::Format_RGB32); // a button: light letters on grey, which turn dark
    panel.fill(QColor(250, 250, 250));
    {
        QPainter painter(&panel);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 120, 120));
        painter.drawRoundedRect(QRectF(10, 80, 340, 40), 6, 6);
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        painter.setFont(font);
        painter.drawText(QRect(10, 80, 340, 40), Qt::AlignCenter, QStringLiteral("Download the installer"));
    }
    EXPECT_FALSE(TesseractRecognizer::prepare(panel).photo);
}

bool dark(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).lightness() < 128;
}

TEST(TesseractRecognizer, KeepsDescendersUnderAnUnderlineAtTheRegionsFoot)
{

    // A link underlined near the region's bottom edge, the underline broken around a
    // descender as browsers draw it: the underline goes, the descender below it stays.
    QImage link(160, 28, QImage::Format_RGB32);
    link.fill(Qt::white);
    {
        QPainter painter(&link);
        painter.fillRect(20, 6, 2, 20, Qt::black);      // a "p" whose stem runs below the line
        painter.fillRect(40, 6, 2, 14, Qt::black);      // letters above the line
        painter.fillRect(60, 6, 2, 14, Qt::black);
        painter.fillRect(2, 22, 16, 1, Qt::black);      // the underline, with a gap each side
        painter.fillRect(24, 22, 134, 1, Qt::black);
    }
    const QImage underlined = TesseractRecognizer::prepare(link).clean;
    EXPECT_TRUE(dark(underlined, 20, 24));
    EXPECT_TRUE(dark(underlined, 20, 25));
    EXPECT_FALSE(dark(underlined, 100, 22));
    // A window's frame along the same edge, the desktop's ink beyond it: both go.
    QImage framedLine = link.copy();
    {
        QPainter painter(&framedLine);
        painter.fillRect(20, 21, 2, 7, Qt::white);
        painter.fillRect(2, 22, 156, 1, Qt::black);
        painter.fillRect(90, 24, 6, 4, Qt::black); // an icon on the desktop
    }
    const QImage frame = TesseractRecognizer::prepare(framedLine).clean;
    EXPECT_FALSE(dark(frame, 92, 25));
    EXPECT_FALSE(dark(frame, 100, 22));
}

TEST(TesseractRecognizer, FlattensTheCrossShapedDotsOfABitmapFont)
{
    // Two-tone text: a five-pixel cross becomes a flat dot on the baseline. Smoothed text keeps
    // its shapes.
    QImage bitmap(80, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.fillRect(20, 4, 1, 10, Qt::black); // an "l"
        painter.fillRect(30, 4, 1, 10, Qt::black);
    }
    const auto cross = [](QImage& image, int x, int y) {
        for (const QPoint p : {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            image.setPixelColor(x + p.x(), y + p.y(), Qt::black);
    };
    cross(bitmap, 50, 13);
    const QImage flat = TesseractRecognizer::prepare(bitmap).clean;
    for (int x = 49; x <= 51; ++x) {
        EXPECT_TRUE(dark(flat, x, 12) && dark(flat, x, 13)) << x;
        EXPECT_FALSE(dark(flat, x, 14)) << x;
    }
    QImage smooth = bitmap.copy();
    {
        QPainter painter(&smooth);
        painter.fillRect(19, 3, 3, 12, QColor(128, 128, 128));
        painter.fillRect(29, 3, 3, 12, QColor(128, 128, 128));
        painter.fillRect(20, 4, 1, 10, Qt::black);
        painter.fillRect(30, 4, 1, 10, Qt::black);
    }
    const QImage kept = TesseractRecognizer::prepare(smooth).clean;
    EXPECT_TRUE(dark(kept, 50, 14));
    EXPECT_FALSE(dark(kept, 49, 12));
}

TEST(TesseractRecognizer, ScoresALineByItsCharacters)
{
    // The engine gives a character's log-probability c as 100 + 5c; the score is the mean probability.
    EXPECT_EQ(TesseractRecognizer::lineScore({}), 0.0f);
    EXPECT_NEAR(TesseractRecognizer::lineScore({100, 100}), 1.0f, 1e-6);
    EXPECT_GT(TesseractRecognizer::lineScore({99, 98.5f, 99, 97}), 0.7f); // screen text, a link included
    EXPECT_LT(TesseractRecognizer::lineScore({90, 88, 91}), 0.2f);        // shapes read as letters
    EXPECT_EQ(TesseractRecognizer::withoutDirectionMarks(QStringLiteral("\u200E//www.debian.org/\u200F : \u061C\u2067x\u2069")),
              QStringLiteral("//www.debian.org/ : x"));
}

// Words as the engine gives them: text, whether the model's word list has it, one confidence per
// character.
std::vector<ReadWord> words(const QString& line, float confidence, const QStringList& dictionary = {})
{
    std::vector<ReadWord> out;
    for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
        out.push_back({word, dictionary.contains(word), std::vector<float>(static_cast<std::size_t>(word.size()), confidence)});
    return out;
}

TEST(TextLineMeasure, TellsTextFromShapesReadAsLetters)
{
    struct Case {
        QString line;
        float confidence; // 97.5 scores 0.61, 99 scores 0.82, 99.6 scores 0.92
        bool text;
    };
    const std::vector<Case> cases = {
        // Junk read from pictures and toolbars, with the confidences the engine gave it.
        {QStringLiteral("ig. oe A 5-5 ae,"), 97.5f, false},
        {QStringLiteral("8-6-B-Oe8e@ XBR 4 Y-"), 97.5f, false},
        {QStringLiteral("لا"), 99.0f, false},
        {QStringLiteral("= | ~"), 99.6f, false},
        {QStringLiteral("eRoTiK sYmBoLs wItH cAsE"), 99.0f, false},
        // Text: prose, a link, code, a table row, Cyrillic and Arabic words.
        {QStringLiteral("The meeting moved to room B-214."), 97.5f, true},
        {QStringLiteral("https://www.debian.org/releases/"), 97.5f, true},
        // An address split at its punctuation by the engine, a misread path word in it.
        {QStringLiteral("https: //www. debian. org/reLeases/bookworm/amd64/reLease-notes/"), 99.0f, true},
        {QStringLiteral("5-5 ae. oe. A"), 97.5f, false},
        {QStringLiteral("for (int i = 0; i < n; ++i) {"), 99.6f, true},
        {QStringLiteral("Pears 7 12.95"), 97.5f, true},
        {QStringLiteral("Встреча перенесена"), 97.5f, true},
        {QStringLiteral("يرجى إرسال التقرير"), 97.5f, true},
        // Words alone do not make text of shapes read without confidence.
        {QStringLiteral("The meeting moved"), 90.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLineMeasure::isText(words(c.line, c.confidence)), c.text) << c.line.toStdString();
}

TEST(TextLineMeasure, ComparesReadingsOfOneLineByDifferentModels)
{
    // An English line read by the Russian model: confident Cyrillic letters that make no words of
    // its word list; the English model's reading finds its words.
    const std::vector<ReadWord> russian = words(QStringLiteral("Тһе теетіпд томед"), 99.0f);
    const std::vector<ReadWord> english = words(QStringLiteral("The meeting moved"), 98.0f,
                                                {QStringLiteral("The"), QStringLiteral("meeting"), QStringLiteral("moved")});
    EXPECT_GT(TextLineMeasure::characterScore(russian), TextLineMeasure::characterScore(english));
    EXPECT_GT(TextLineMeasure::comparableScore(english), TextLineMeasure::comparableScore(russian));
    EXPECT_EQ(TextLineMeasure::dictionaryShare(english), 1.0);
    EXPECT_EQ(TextLineMeasure::dictionaryShare(russian), 0.0);
    // Numbers and addresses count for every model.
    EXPECT_EQ(TextLineMeasure::dictionaryShare(words(QStringLiteral("12.95 https://example.org/a"), 99.0f)), 1.0);
}

TEST(TesseractRecognizer, ReadsWithTheInstalledModelsAndNamesTheMissingOnce)
{
    const QString dir = test::makeTempDir(QStringLiteral("eng-only"));
    ASSERT_TRUE(QFile::link(TesseractRecognizer::defaultDataPath() + QStringLiteral("/eng.traineddata"),
                            dir + QStringLiteral("/eng.traineddata")));
    TesseractRecognizer recognizer(dir);
    const QImage image = test::screenText({QStringLiteral("Nothing is lost here")}, QStringLiteral("DejaVu Sans"), 11);
    // Three tags of one model are named once.
    const QStringList languages = {QStringLiteral("fr-FR"), QStringLiteral("fr-Latn-FR"), QStringLiteral("en-US"),
                                   QStringLiteral("fr"), QStringLiteral("ru-RU")};

    ScopedLogCapture capture;
    for (int i = 0; i < 2; ++i) {
        const TextRecognitionResult result = recognizer.recognize(image, languages);
        ASSERT_FALSE(result.error.has_value());
        ASSERT_EQ(result.observations.size(), 1u);
        ASSERT_TRUE(result.observations.front().topCandidate.has_value());
        EXPECT_EQ(result.observations.front().topCandidate->string, QStringLiteral("Nothing is lost here"));
    }
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral(
                                     "OCR: no recognition model installed for fr-FR (fra), ru-RU (rus); reading eng only.")});
    EXPECT_EQ(recognizer.engineLoads(), 1);
}

} // namespace
