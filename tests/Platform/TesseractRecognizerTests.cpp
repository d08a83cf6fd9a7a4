#include "Platform/TesseractRecognizer.h"

#include "support/TestSupport.h"

#include <QFile>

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

} // namespace
