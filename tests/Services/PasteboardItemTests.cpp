#include "Services/PasteboardItem.h"

#include "Core/Storage/FileStorage.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

const QString png = QStringLiteral("image/png");
const QString gif = QStringLiteral("image/gif");
const QString uriList = QStringLiteral("text/uri-list");
const QString gnome = QStringLiteral("x-special/gnome-copied-files");
const QString text = QStringLiteral("text/plain");

ClipboardItem item(ClipboardType type, std::optional<QString> itemText, std::optional<QString> imagePath,
                   std::optional<QString> filePath = std::nullopt)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), type, now, now, std::move(itemText), std::move(imagePath),
                         std::move(filePath), std::nullopt, std::nullopt, false, false, false, std::nullopt);
}

QImage picture()
{
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(3, 2, Qt::blue);
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A 1 x 1 red GIF (Qt reads GIF but cannot write it).
const QByteArray redGif = QByteArray::fromHex("47494638396101000100800000ff00000000002c00000000010001000002024401003b");

QStringList typesOf(const QList<PasteboardRepresentation>& representations)
{
    QStringList types;
    for (const PasteboardRepresentation& r : representations)
        types.append(r.type);
    return types;
}

QByteArray dataOf(const QList<PasteboardRepresentation>& representations, const QString& type)
{
    for (const PasteboardRepresentation& r : representations) {
        if (r.type == type)
            return r.data;
    }
    return {};
}

QByteArray uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

} // namespace

TEST(PasteboardItem, ImageFilesByExtension)
{
    const QString folder = makeTempDir();
    const QByteArray ownPng = encoded(picture(), "PNG");
    struct Case {
        const char* name;
        QString path;
        QByteArray bytes;
        QStringList types;
        QSize size = picture().size();
    };
    const std::vector<Case> cases = {
        {"png: the file's own bytes", folder + QStringLiteral("/a.png"), ownPng, {png, uriList, gnome}},
        {"upper-case PNG extension", folder + QStringLiteral("/b.PNG"), ownPng, {png, uriList, gnome}},
        {"bmp: converted to PNG", folder + QStringLiteral("/c.bmp"), encoded(picture(), "BMP"), {png, uriList, gnome}},
        {"jpg: converted to PNG", folder + QStringLiteral("/c.jpg"), encoded(picture(), "JPEG"), {png, uriList, gnome}},
        {"gif: bytes unchanged, its first frame as PNG", folder + QStringLiteral("/d.gif"), redGif,
         {gif, png, uriList, gnome}, QSize(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.path, c.bytes);
        const auto made = PasteboardItem::make(item(ClipboardType::image, std::nullopt, c.path));
        ASSERT_TRUE(made);
        const auto reps = made->representations();
        EXPECT_EQ(typesOf(reps), c.types);
        EXPECT_EQ(dataOf(reps, uriList), uri(c.path) + "\r\n");
        EXPECT_EQ(dataOf(reps, gnome), "copy\n" + uri(c.path));
        const QImage decoded = QImage::fromData(dataOf(reps, png), "PNG");
        EXPECT_EQ(decoded.size(), c.size);
        if (c.path.endsWith(QLatin1String("png"), Qt::CaseInsensitive)) {
            EXPECT_EQ(dataOf(reps, png), c.bytes);
        }
        if (c.types.contains(gif)) {
            EXPECT_EQ(dataOf(reps, gif), c.bytes);
        }
    }
}

TEST(PasteboardItem, MissingOrUnreadableContentFallsBackToText)
{
    const QString folder = makeTempDir();
    const QString gone = folder + QStringLiteral("/gone.png");
    const QString pdf = writeFile(folder + QStringLiteral("/report.pdf"), "%PDF-1.4");
    const QString broken = writeFile(folder + QStringLiteral("/broken.jpg"), "not a picture");

    EXPECT_FALSE(PasteboardItem::make(item(ClipboardType::image, std::nullopt, gone)));
    EXPECT_FALSE(PasteboardItem::make(item(ClipboardType::text, std::nullopt, std::nullopt)));

    const auto withText = PasteboardItem::make(item(ClipboardType::image, QStringLiteral("alt"), gone));
    ASSERT_TRUE(withText);
    EXPECT_EQ(withText->representations(), (QList<PasteboardRepresentation>{{text, "alt"}}));

    // A file gives its file only; a text item whose file is no image gives its text.
    const auto file = PasteboardItem::make(item(ClipboardType::file, QStringLiteral("report.pdf"), std::nullopt, pdf));
    ASSERT_TRUE(file);
    EXPECT_EQ(typesOf(file->representations()), (QStringList{uriList, gnome}));
    const auto textWithFile = PasteboardItem::make(item(ClipboardType::text, QStringLiteral("t"), std::nullopt, pdf));
    ASSERT_TRUE(textWithFile);
    EXPECT_EQ(typesOf(textWithFile->representations()), QStringList{text});

    // An undecodable picture keeps its file and adds the text; without text it gives nothing.
    const auto undecodable = PasteboardItem::make(item(ClipboardType::image, QStringLiteral("caption"), broken));
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(typesOf(undecodable->representations()), (QStringList{uriList, gnome, text}));
    EXPECT_FALSE(PasteboardItem::make(item(ClipboardType::image, std::nullopt, broken)));
}

TEST(PasteboardItem, SingleItemRuleAndPlainTextTest)
{
    const QString folder = makeTempDir();
    const QString pdf = writeFile(folder + QStringLiteral("/report.pdf"), "%PDF-1.4");
    const QString shot = writeFile(folder + QStringLiteral("/shot.png"), encoded(picture(), "PNG"));

    const auto fileAlone = PasteboardItem::makeSingle(item(ClipboardType::file, QStringLiteral("report.pdf"), std::nullopt, pdf));
    ASSERT_TRUE(fileAlone);
    EXPECT_EQ(fileAlone->representations(), (QList<PasteboardRepresentation>{{text, "report.pdf"}}));
    const auto imageWithText = PasteboardItem::makeSingle(item(ClipboardType::image, QStringLiteral("alt"), shot));
    ASSERT_TRUE(imageWithText);
    EXPECT_EQ(typesOf(imageWithText->representations()), (QStringList{png, uriList, gnome}));

    EXPECT_TRUE(PasteboardItem::isPlainText(item(ClipboardType::url, QStringLiteral("https://example.org"), std::nullopt)));
    EXPECT_TRUE(PasteboardItem::isPlainText(item(ClipboardType::richText, QStringLiteral("bold"), std::nullopt)));
    EXPECT_FALSE(PasteboardItem::isPlainText(item(ClipboardType::file, QStringLiteral("n"), std::nullopt)));
    EXPECT_FALSE(PasteboardItem::isPlainText(item(ClipboardType::text, QStringLiteral("n"), std::nullopt, pdf)));
    EXPECT_FALSE(PasteboardItem::isPlainText(item(ClipboardType::text, std::nullopt, std::nullopt)));
}

TEST(PasteboardItem, SeveralItemsShareOneContent)
{
    const QString folder = makeTempDir();
    const QString one = writeFile(folder + QStringLiteral("/one file.txt"), "1");
    const QString two = writeFile(folder + QStringLiteral("/two.txt"), "2");
    const QString shot = writeFile(folder + QStringLiteral("/shot.png"), encoded(picture(), "PNG"));
    const QString anim = writeFile(folder + QStringLiteral("/anim.gif"), redGif);

    QList<PasteboardItem> items;
    for (const ClipboardItem& source :
         {item(ClipboardType::file, QStringLiteral("one file.txt"), std::nullopt, one),
          item(ClipboardType::text, QStringLiteral("note"), std::nullopt),
          item(ClipboardType::image, std::nullopt, shot), item(ClipboardType::file, QStringLiteral("two.txt"), std::nullopt, two),
          item(ClipboardType::image, std::nullopt, anim), item(ClipboardType::text, QStringLiteral("end"), std::nullopt)}) {
        auto made = PasteboardItem::make(source);
        ASSERT_TRUE(made);
        items.append(*made);
    }
    const auto merged = PasteboardItem::merged(items, QStringLiteral(" | "));
    EXPECT_EQ(typesOf(merged), (QStringList{uriList, gnome, text, png, gif}));
    EXPECT_EQ(dataOf(merged, uriList), uri(one) + "\r\n" + uri(shot) + "\r\n" + uri(two) + "\r\n" + uri(anim) + "\r\n");
    EXPECT_EQ(dataOf(merged, gnome), "copy\n" + uri(one) + '\n' + uri(shot) + '\n' + uri(two) + '\n' + uri(anim));
    EXPECT_TRUE(uri(one).contains("one%20file.txt"));
    EXPECT_EQ(dataOf(merged, text), QByteArray("note | end"));
    // One picture per type: the first item's.
    EXPECT_EQ(dataOf(merged, png), encoded(picture(), "PNG"));
}

// A picture whose file could not be written yet is pasted from the bytes held for it.
TEST(PasteboardItem, AHeldPictureIsPastedFromItsBytes)
{
    const QString blocker = writeFile(makeTempDir() + QStringLiteral("/blocker"), "a file where the data folder goes");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
    FileStorage::resetForTesting();
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", previous);
        FileStorage::resetForTesting();
    });
    const std::optional<QString> heldPng = FileStorage::saveImage(picture());
    const std::optional<QString> heldGif = FileStorage::saveGifData(redGif);
    ASSERT_TRUE(heldPng && heldGif && FileStorage::isHeld(*heldPng) && FileStorage::isHeld(*heldGif));

    const auto pngItem = PasteboardItem::make(item(ClipboardType::image, std::nullopt, heldPng));
    ASSERT_TRUE(pngItem);
    EXPECT_EQ(typesOf(pngItem->representations()), QStringList{png});
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(dataOf(pngItem->representations(), png)));
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), picture());

    const auto gifItem = PasteboardItem::make(item(ClipboardType::image, std::nullopt, heldGif));
    ASSERT_TRUE(gifItem);
    EXPECT_EQ(typesOf(gifItem->representations()), (QStringList{gif, png}));
    EXPECT_EQ(dataOf(gifItem->representations(), gif), redGif);
}
