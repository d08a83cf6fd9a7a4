// Emoji in colour and joined emoji as one picture, with the program's font preference, as the
// offscreen renderer draws them (the picker views' own pictures are in the view tests).
#include "FontPreferencesEnvironment.h"

#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/CharacterPicker/CharacterTable.h"
#include "Features/QmlModule.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

using namespace pastrelo;

namespace {

// The glyph drawn in pure blue on white. Outlines of an ordinary font come out as shades from
// white to blue; a colour emoji keeps its own colours (greys included).
bool drawsInItsOwnColours(const QString& text, const QFont& font)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) > 24 || c.blue() < 200)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(CharacterGlyphRendering, EveryEmojiIsOneColourPicture)
{
    QFont font;
    font.setPixelSize(24);
    const QFontMetricsF metrics(font);
    const qreal oneEmoji = metrics.horizontalAdvance(QStringLiteral("\U0001F600"));
    ASSERT_GT(oneEmoji, 20);
    for (const CharacterTable::Category& category : CharacterTable::emoji().categories()) {
        for (const CharacterTable::Row& row : category.rows) {
            SCOPED_TRACE(row.name.toStdString());
            EXPECT_NEAR(metrics.horizontalAdvance(row.displayGlyph), oneEmoji, oneEmoji * 0.15);
            EXPECT_TRUE(drawsInItsOwnColours(row.displayGlyph, font));
        }
    }
}

TEST(CharacterGlyphRendering, LettersStayInTheInterfaceFace)
{
    // The preference adds the emoji font after the text face; Latin text keeps that face.
    QFont font;
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans"));
    EXPECT_FALSE(drawsInItsOwnColours(QStringLiteral("Abc"), font));
}

TEST(CharacterGlyphRendering, TheIconFontComesFromItsTrueTypeFileOnly)
{
    // Its WOFF and WOFF2 copies, installed beside it, would be decompressed at every opening.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Material Icons"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    QStringList files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.append(QString::fromUtf8(reinterpret_cast<const char*>(file)));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    EXPECT_EQ(files, QStringList{QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")});
}

TEST(CharacterPickerQml, ViewsMakeEachPickerModelByItsName)
{
    QQmlEngine engine;
    QmlModule::install(engine);
    for (const char* type : {"EmojiPickerModel", "KaomojiPickerModel", "SymbolsPickerModel"}) {
        SCOPED_TRACE(type);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import Pastrelo\n") + type + " { searchQuery: \"star\" }", QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* picker = qobject_cast<CharacterPickerModel*>(object.get());
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->isSearching());
        EXPECT_TRUE(picker->hasResults());
    }
}
