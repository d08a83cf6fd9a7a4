#include "Models/ClipboardItem.h"

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

ClipboardItem textItem(std::optional<QString> text, std::optional<QString> imagePath = std::nullopt)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, std::move(text), std::move(imagePath),
                         std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
}

} // namespace

TEST(ClipboardItem, GifUrlStringTable)
{
    struct Case {
        const char* text;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {"  HTTPS://EXAMPLE.COM/CAT.GIF \n", "HTTPS://EXAMPLE.COM/CAT.GIF"},
        {"HTTP://example.com/a.gif", "HTTP://example.com/a.gif"},
        {"ftp://example.com/a.gif", nullptr},
        {"look at https://example.com/a.gif", nullptr},
        {"https://example.com/a.gif?width=200", "https://example.com/a.gif?width=200"},
        {"https://example.com/a.gifv", nullptr},
        {"https://tenor.com/view/happy-dance-123", "https://tenor.com/view/happy-dance-123"},
        {"https://media.giphy.com/media/abc/giphy.webp", "https://media.giphy.com/media/abc/giphy.webp"},
        {"https://i.giphy.com/abc.webp", "https://i.giphy.com/abc.webp"},
        {"https://media.tenor.com/x/y.mp4", "https://media.tenor.com/x/y.mp4"},
        {"https://example.com/a.gif?x=1 and more words", "https://example.com/a.gif?x=1 and more words"},
        {"https://example.com/a.gif and more words", nullptr},
        {"https://example.com/?u=tenor.com/view/x", "https://example.com/?u=tenor.com/view/x"},
        {"https://giphy.com/gifs/abc", nullptr},
    };
    for (const Case& c : cases) {
        const auto result = textItem(QString::fromUtf8(c.text)).gifURLString();
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.text;
        else
            EXPECT_FALSE(result.has_value()) << c.text;
    }
    EXPECT_FALSE(textItem(std::nullopt).gifURLString().has_value());
}

TEST(ClipboardItem, IsGifFromImagePathOrLink)
{
    EXPECT_TRUE(textItem(std::nullopt, QStringLiteral("/m/Images/A.GIF")).isGif());
    EXPECT_TRUE(textItem(std::nullopt, QStringLiteral("/m/Images/a.gif")).isGif());
    EXPECT_FALSE(textItem(std::nullopt, QStringLiteral("/m/Images/a.png")).isGif());
    EXPECT_FALSE(textItem(std::nullopt).isGif());
    EXPECT_TRUE(textItem(QStringLiteral("https://x.org/y.gif"), QStringLiteral("/m/a.png")).isGif());
}

TEST(ClipboardItem, EqualityCoversEveryField)
{
    const ClipboardItem a = textItem(QStringLiteral("hello"));
    ClipboardItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.updatedAt = a.updatedAt.addSecs(1);
    EXPECT_NE(a, b);
    b = a;
    b.isPinned = true;
    EXPECT_NE(a, b);
    b = a;
    b.contentHash = QString();
    EXPECT_NE(a, b) << "an empty hash is not the same as no hash";
}

// Whatever text a hash arrives as is the text it gives back: the database and the hash index
// see the same value, whether it was kept as a digest or not.
TEST(ContentHash, KeepsItsTextAndComparesByIt)
{
    const QString digest = QStringLiteral("00ff10ab") + QString(56, QLatin1Char('7'));
    const QString texts[] = {
        digest,
        digest.toUpper(),            // not the shape we write: kept as text, case and all
        digest.left(63),
        digest + QLatin1Char('0'),
        QStringLiteral("g") + digest.mid(1),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const ContentHash hash(text);
        EXPECT_EQ(hash.toString(), text);
        EXPECT_EQ(hash, text);
        EXPECT_EQ(qHash(hash, 1), qHash(ContentHash(QString(text)), 1));
    }
    EXPECT_FALSE(ContentHash(digest) == digest.toUpper());
    EXPECT_FALSE(ContentHash(digest) == ContentHash(QStringLiteral("1") + digest.mid(1)));
}

TEST(ClipboardType, RawValuesRoundTripAndUnknownFallback)
{
    for (ClipboardType type : allClipboardTypes)
        EXPECT_EQ(clipboardTypeFromRawValue(rawValue(type)), type);
    EXPECT_EQ(rawValue(ClipboardType::richText), QStringLiteral("richText"));
    EXPECT_EQ(clipboardTypeFromRawValue(QStringLiteral("video")), ClipboardType::unknown);
}
