// The item card drawn offscreen: each preview kind, masked and revealed, selected and hovered,
// light and dark, with pixel checks of its fill, border and marks, and screenshots kept in the
// build's artifacts folder.
#include "Core/DesignSystem/JWColor.h"
#include "Core/Security/PrivacyManager.h"
#include "Features/ClipboardHistory/ClipboardItemRowModel.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Features/ClipboardHistory/ThumbnailView.h"
#include "Features/GIF/GifPlayer.h"
#include "Features/GIF/GifSource.h"
#include "Repositories/SettingsRepository.h"
#include "support/GifFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <map>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

const QUrl kStandIn = QUrl::fromLocalFile(QStringLiteral(PASTRELO_SOURCE_DIR)
                                          + QStringLiteral("/tests/Features/ClipboardHistory/CardStandIn.qml"));
// The scrolling scene, used where cards have to leave the view. It holds an item named "list" that
// is moved through its contentY.
const QUrl kListStandIn = QUrl::fromLocalFile(QStringLiteral(PASTRELO_SOURCE_DIR)
                                              + QStringLiteral("/tests/Features/ClipboardHistory/CardListStandIn.qml"));

// A loader that answers from its cache at once and records what it is asked to download.
class RecordingSource : public GifSource {
public:
    // Filled by a test before the cards are shown. The key is the link exactly as it stands in the
    // item's text, and a link with no entry counts as a miss.
    std::map<QString, QByteArray> cache;
    // Repeated requests for one link are kept as separate entries, so comparing the whole list
    // also proves that a link was asked for just once.
    QStringList loads;
    std::optional<QByteArray> cachedData(const QString& link) override
    {
        auto found = cache.find(link);
        // A miss gives nullopt rather than an empty array, so "not cached" stays distinct from
        // "cached but empty".
        return found == cache.end() ? std::nullopt : std::optional(found->second);
    }
    // The completion is dropped without being called, so a requested GIF stays pending for good.
    // The masked link test relies on this to find the loading placeholder still in place.
    void loadGif(const QString& link, Completion) override { loads.append(link); }
};

// Every player below an item in the visual tree (a list's cards have no object parent).
void collectPlayers(QQuickItem* item, QList<GifPlayer*>& players)
{
    // The item itself is tested before its children, and the search goes on below a player too.
    // Results are appended, so a caller that wants a fresh count passes an empty list. Hidden
    // items are collected as well.
    if (auto* player = qobject_cast<GifPlayer*>(item))
        players.append(player);
    for (QQuickItem* child : item->childItems())
        collectPlayers(child, players);
}

// Both dates are one fixed moment, the same in every run. Each call makes a new id, so cards with
// equal text are still different items. A test that needs a path, a pin, a favourite or a
// sensitive mark sets that field on the result.
ClipboardItem makeCardItem(ClipboardType type, std::optional<QString> text, std::optional<QString> app = QStringLiteral("Editor"))
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    return ClipboardItem(QUuid::createUuid(), type, now, now, std::move(text), std::nullopt, std::nullopt,
                         std::move(app), std::nullopt, false, false, false, std::nullopt);
}

// Loads the stored settings first and changes three fields, so the others keep their values. The
// result goes to the shared repository and outlasts the test, which is why SetUp saves it again
// each time.
void savePrivacy(SensitiveContentAction action, bool requireAuth)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.sensitiveContentDetection = true;
    settings.sensitiveContentAction = action;
    settings.requireAuthForSensitiveContent = requireAuth;
    SettingsRepository::shared().save(settings);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

class CardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that no card can reach the real loader. The shared pointer refers to a
        // member of this fixture, and TearDown has to take it back before that member is
        // destroyed.
        GifSource::setSharedForTesting(&source);
        // Without this a thumbnail made by an earlier test could be drawn in place of the picture
        // this test writes.
        ThumbnailView::clearCache();
        // Sensitive text starts masked, and no authentication is asked for, so one click on the
        // eye is enough to reveal it in the tests below.
        savePrivacy(SensitiveContentAction::hide, false);
        folder = makeTempDir(QStringLiteral("cards"));
    }
    void TearDown() override { GifSource::setSharedForTesting(nullptr); }

    // Loads the scene afresh with these items and can be called several times in one test. It
    // returns false when the scene fails to load, and callers assert on that because the look-ups
    // below would have nothing to find.
    bool show(const QList<ClipboardItem>& items, bool dark = false)
    {
        QVariantList values;
        for (const ClipboardItem& item : items)
            values.append(QVariant::fromValue(item));
        // The scheme is passed as a number: 1 is light, 2 is dark.
        if (!harness.load(kStandIn, {{QStringLiteral("items"), values}, {QStringLiteral("scheme"), dark ? 2 : 1}}))
            return false;
        // The window takes the size of the scene so that all the cards lie inside the grabbed
        // frame. A card beyond the window's edge would have no pixels to check.
        harness.window().resize(int(harness.root()->width()), int(harness.root()->height()));
        ViewHarness::settle(50);
        return true;
    }

    // Only the dark flag differs between the two appearances. The palette is the application's own
    // in both, which is why the tests read the accent straight from it.
    AppearanceContext appearance(bool dark) const { return {dark, QGuiApplication::palette()}; }
    QColor colour(JWColor::Name name, bool dark) const { return JWColor::resolve(name, appearance(dark)); }
    // The panel colour behind the cards. Card colours can be translucent, so expected values are
    // built by laying them over this one.
    QColor background(bool dark) const { return panelMaterial(appearance(dark), false); }

    QQuickItem* row(int index) const { return harness.item(QStringLiteral("row") + QString::number(index)); }
    // Searches below one row, so equal names in different cards do not get mixed up. The result is
    // null when the part was not created, which some tests check for, so rect() is meant for parts
    // known to exist.
    QQuickItem* part(int index, const char* name) const { return findItem(row(index), QString::fromUtf8(name)); }
    ClipboardItemRowModel* model(int index) const
    {
        // The scene hands the model over as a plain QObject, and the cast gives null if it is of
        // another type. The row itself has to exist, as it is used without a check.
        return qobject_cast<ClipboardItemRowModel*>(row(index)->property("rowModel").value<QObject*>());
    }
    QRectF rect(int index, const char* name) const { return ViewHarness::sceneRect(part(index, name)); }
    // A point of the card's fill: near its bottom-left corner, clear of text and of the rounding.
    QPointF fillPoint(int index) const
    {
        const QRectF card = rect(index, "card");
        return {card.left() + 4, card.bottom() - 4};
    }
    // The card's last row of pixels, where an inside border is drawn.
    QPointF borderPoint(int index) const
    {
        const QRectF card = rect(index, "card");
        // QRectF's bottom is top plus height, one past the last row: a card at 0 that is 70 high
        // has rows 0 to 69, and 70 - 1 gives the last of them.
        return {card.center().x(), card.bottom() - 1};
    }
    // How many pixels inside an area differ clearly from a colour (something is drawn there).
    int countDifferent(const QRectF& area, const QColor& from, int tolerance = 40)
    {
        // One frame is grabbed for the whole count, so an animation cannot change it halfway.
        // Edges are cut to whole numbers and the end is left out: an area from 10.5 to 20.5 covers
        // pixels 10 to 19.
        const QImage frame = harness.grab();
        int hits = 0;
        for (int y = int(area.top()); y < int(area.bottom()); ++y) {
            for (int x = int(area.left()); x < int(area.right()); ++x) {
                if (!near(frame.pixelColor(x, y), from, tolerance))
                    ++hits;
            }
        }
        return hits;
    }
    // How many pixels inside an area are close to a colour.
    int count(const QRectF& area, const QColor& target, int tolerance = 40)
    {
        // Smoothed edges of text and icons blend with what lies behind and may miss the tolerance,
        // so callers ask for a modest minimum, such as 20 pixels of a text colour, and not for an
        // exact number.
        const QImage frame = harness.grab();
        int hits = 0;
        for (int y = int(area.top()); y < int(area.bottom()); ++y) {
            for (int x = int(area.left()); x < int(area.right()); ++x) {
                if (near(frame.pixelColor(x, y), target, tolerance))
                    ++hits;
            }
        }
        return hits;
    }
    QString imageFile(const char* name, QSize size, QColor fill)
    {
        // The format has no alpha, so the fill reaches the screen unblended. The same name in a
        // later pass overwrites the earlier file.
        QImage image(size, QImage::Format_RGB32);
        image.fill(fill);
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        image.save(path, "PNG");
        return path;
    }
    QString gifFile(const char* name, QSize size, QColor fill)
    {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        // The file is closed when this object goes out of scope on return, so the bytes are on
        // disk before a card opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Two frames, the fill and a version of half its brightness: blue 230 is followed by blue
        // 115. A pixel check on a playing GIF must accept either frame.
        file.write(makeGif(size, {fill, fill.darker()}, 4));
        return path;
    }

    RecordingSource source;
    // A new temporary folder for each test, set in SetUp. Paths built from it to files that were
    // never written serve as missing files.
    QString folder;
    // Declared after the source, so it is destroyed first and the cards are gone while the source
    // still exists.
    ViewHarness harness{{380, 600}};
};

} // namespace

TEST_F(CardViewTest, EachPreviewKindInLightAndDark)
{
    const QString gifLink = QStringLiteral("https://media.example.org/party.gif");
    // Stored before the cards are shown, so the link can be played at once. Both passes use this
    // entry, and the empty list of loads at the end of each pass proves that it was enough.
    source.cache[gifLink] = makeGif({160, 80}, {QColor(0, 160, 0), QColor(0, 100, 0)}, 4);

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ClipboardItem text = makeCardItem(ClipboardType::text, QStringLiteral("Lunch moved to 12:30, bring the slides"));
        ClipboardItem link = makeCardItem(ClipboardType::url, QStringLiteral("https://example.org/docs"), QStringLiteral("Browser"));
        ClipboardItem image = makeCardItem(ClipboardType::image, std::nullopt, QStringLiteral("Screenshot"));
        image.imagePath = imageFile("red.png", {300, 100}, QColor(220, 0, 0));
        ClipboardItem gif = makeCardItem(ClipboardType::image, std::nullopt, QStringLiteral("Files"));
        gif.imagePath = gifFile("blue.gif", {100, 100}, QColor(0, 0, 230));
        ClipboardItem gifUrl = makeCardItem(ClipboardType::url, gifLink, std::nullopt);
        ASSERT_TRUE(show({text, link, image, gif, gifUrl}, dark));
        // The picture can become ready after the scene has loaded, and counting its pixels earlier
        // could find an empty area.
        ASSERT_TRUE(waitUntil([&] { return findItem(row(2), QStringLiteral("imageView"))->property("isReady").toBool(); }));
        ViewHarness::settle(100);

        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(near(harness.pixel(fillPoint(i)), over(colour(JWColor::Name::cardBackground, dark), background(dark)), 4))
                << i << " " << describe(harness.pixel(fillPoint(i))).toStdString();
        }
        EXPECT_EQ(model(0)->previewKindName(), QStringLiteral("text"));
        // Text is drawn on the card and the card on the panel, so the expected text colour is
        // composed in that order: the panel, the card fill over it, then the text colour over
        // both.
        const QColor rest = over(colour(JWColor::Name::cardBackground, dark), background(dark));
        EXPECT_GT(count(rect(0, "previewText"), over(colour(JWColor::Name::primaryText, dark), rest)), 20);
        EXPECT_EQ(model(1)->previewKindName(), QStringLiteral("link"));
        EXPECT_GT(count(rect(1, "previewText"), over(colour(JWColor::Name::urlText, dark), rest)), 20) << "link colour";
        EXPECT_GT(count(rect(2, "imageView"), QColor(220, 0, 0), 10), 1000) << "the image";
        // The picture is 300 x 100, so its height is a third of its width until the limit of 80: a
        // view 210 wide gives 70, and one of 240 or more gives 80.
        EXPECT_NEAR(rect(2, "imageView").height(), std::min(80.0, rect(2, "imageView").width() / 3), 0.5);
        // The two frames are 115 apart in blue, so a tolerance of 120 matches whichever one is
        // showing when the frame is grabbed.
        EXPECT_GT(count(rect(3, "gifFileView"), QColor(0, 0, 230), 120), 500) << "the GIF file";
        // The file is 100 x 100 and is scaled down to a height of 80, which makes it 80 wide.
        EXPECT_DOUBLE_EQ(rect(3, "gifFileView").width(), 80) << "square GIF, 80 high";
        EXPECT_GT(count(rect(4, "gifLinkView"), QColor(0, 160, 0), 120), 500) << "the cached GIF link";
        // This GIF is 160 x 80, already at the height limit, so it keeps its own width.
        EXPECT_DOUBLE_EQ(rect(4, "gifLinkView").width(), 160);
        EXPECT_TRUE(source.loads.isEmpty()) << "a cached link is not downloaded";
        EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-kinds-%1.png").arg(dark ? u"dark" : u"light")).isEmpty());
    }
}

// The other kinds and the marks at rest: rich text with and without its text, a file, an
// image whose file is gone, a pinned and a favourite card, and the three densities.
TEST_F(CardViewTest, OtherKindsMarksAndDensities)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ClipboardItem rich = makeCardItem(ClipboardType::richText, QStringLiteral("Quarterly figures, bold and all"));
        // With no text to show, this card falls back to the name of its kind, checked below as
        // "Richtext".
        ClipboardItem richBare = makeCardItem(ClipboardType::richText, std::nullopt);
        ClipboardItem file = makeCardItem(ClipboardType::file, QStringLiteral("Quarterly report.pdf"), QStringLiteral("Files"));
        // Nothing is written at this path. The card is expected to show the item's text, not to
        // need the file.
        file.filePath = folder + QStringLiteral("/Quarterly report.pdf");
        ClipboardItem gone = makeCardItem(ClipboardType::image, std::nullopt, QStringLiteral("Screenshot"));
        gone.imagePath = folder + QStringLiteral("/deleted.png");
        ClipboardItem pinned = makeCardItem(ClipboardType::text, QStringLiteral("pinned at rest"));
        pinned.isPinned = true;
        ClipboardItem favourite = makeCardItem(ClipboardType::text, QStringLiteral("favourite at rest"));
        favourite.isFavorite = true;
        ASSERT_TRUE(show({rich, richBare, file, gone, pinned, favourite}, dark));
        // A hovered card shows both marks, so the pointer is parked in the corner. Left over a
        // card, it would spoil the checks of the marks at rest.
        harness.moveMouse({2, 2});
        ViewHarness::settle(100);

        EXPECT_EQ(part(0, "previewText")->property("text").toString(), *rich.text);
        EXPECT_EQ(part(1, "previewText")->property("text").toString(), QStringLiteral("Richtext"));
        EXPECT_EQ(part(2, "previewText")->property("text").toString(), QStringLiteral("Quarterly report.pdf"));
        const QColor rest = over(colour(JWColor::Name::cardBackground, dark), background(dark));
        EXPECT_GT(count(rect(2, "previewText"), over(colour(JWColor::Name::primaryText, dark), rest)), 20);
        // The image whose file is gone: its header and nothing below it.
        EXPECT_EQ(model(3)->previewKindName(), QStringLiteral("none"));
        EXPECT_TRUE(part(3, "header")->isVisible());
        // Null means the part was not created at all, which is stricter than being hidden.
        EXPECT_EQ(part(3, "previewText"), nullptr);
        EXPECT_DOUBLE_EQ(row(3)->height(), 70) << "the row's least height";

        // Marks at rest: only the pin of the pinned card, in the pin colour, and only the star
        // of the favourite, in yellow.
        EXPECT_TRUE(part(4, "pinMark")->isVisible());
        EXPECT_FALSE(part(4, "starMark")->isVisible());
        EXPECT_GT(count(rect(4, "pinMark"), colour(JWColor::Name::pinActive, dark), 60), 5) << "pin.fill in the pin colour";
        EXPECT_TRUE(part(5, "starMark")->isVisible());
        EXPECT_FALSE(part(5, "pinMark")->isVisible());
        // This yellow is given per appearance as fixed values, while the pin's colour comes from
        // the design system.
        EXPECT_GT(count(rect(5, "starMark"), dark ? QColor(0xffd60a) : QColor(0xffcc00), 60), 5) << "star.fill in yellow";
        EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-states-%1.png").arg(dark ? u"dark" : u"light")).isEmpty());
    }

    // Densities: paddings, text size and line limit of each.
    const QString longText = QStringLiteral("one two three four five six seven eight nine ten ").repeated(8);
    std::map<QString, std::pair<int, int>> sizes; // style → (text size, lines shown)
    for (const char* style : {"Compact", "Comfortable", "Spacious"}) {
        ASSERT_TRUE(show({makeCardItem(ClipboardType::text, longText)}));
        harness.root()->setProperty("cardStyle", QString::fromUtf8(style));
        // The style is set after show() has sized the window, and another density can change the
        // scene's height, so the window is fitted again.
        harness.window().resize(int(harness.root()->width()), int(harness.root()->height()));
        ViewHarness::settle(400); // the spacing moves to the new density over 0.15 s
        QQuickItem* text = part(0, "previewText");
        // The text is 392 characters long, enough to run past even the largest limit, so the line
        // count read here is the limit itself: 2, 4 and 6 lines.
        sizes[QString::fromUtf8(style)] = {text->property("font").value<QFont>().pixelSize(), text->property("lineCount").toInt()};
        EXPECT_DOUBLE_EQ(rect(0, "previewText").left() - rect(0, "card").left(), model(0)->contentHorizontalPadding()) << style;
        EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-density-%1.png").arg(QString::fromUtf8(style).toLower())).isEmpty());
    }
    EXPECT_EQ(sizes[QStringLiteral("Compact")], std::pair(11, 2));
    EXPECT_EQ(sizes[QStringLiteral("Comfortable")], std::pair(13, 4));
    EXPECT_EQ(sizes[QStringLiteral("Spacious")], std::pair(14, 6));
}

TEST_F(CardViewTest, HoverAndSelectionLooks)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_TRUE(show({makeCardItem(ClipboardType::text, QStringLiteral("resting")),
                          makeCardItem(ClipboardType::text, QStringLiteral("hovered")),
                          makeCardItem(ClipboardType::text, QStringLiteral("selected")),
                          makeCardItem(ClipboardType::text, QStringLiteral("in the multi-selection"))},
                         dark));
        // Both properties take row numbers. With the pointer over row 1, each of the four cards is
        // in a different state and can be compared in one frame.
        harness.root()->setProperty("selected", QVariantList{2});
        harness.root()->setProperty("multi", QVariantList{3});
        harness.moveMouse(rect(1, "card").center());
        ViewHarness::settle(300);

        const QColor panel = background(dark);
        const QColor rest = over(colour(JWColor::Name::cardBackground, dark), panel);
        const QColor hover = over(colour(JWColor::Name::cardHover, dark), panel);
        QColor tint = QGuiApplication::palette().color(QPalette::Highlight);
        // The highlighted fill has three layers: the panel, the selected background, and the
        // accent at 6 % on top.
        tint.setAlphaF(0.06f);
        const QColor highlighted = over(tint, over(colour(JWColor::Name::selectedBackground, dark), panel));
        // The hover border is the primary text colour at 12 % of its own alpha, drawn on the hover
        // fill and not on the resting one.
        const QColor hoverBorder = over(withAlpha(colour(JWColor::Name::primaryText, dark), 0.12), hover);

        EXPECT_TRUE(near(harness.pixel(fillPoint(0)), rest, 4)) << describe(harness.pixel(fillPoint(0))).toStdString();
        EXPECT_TRUE(near(harness.pixel(fillPoint(1)), hover, 4)) << describe(harness.pixel(fillPoint(1))).toStdString();
        EXPECT_TRUE(near(harness.pixel(fillPoint(2)), highlighted, 6)) << describe(harness.pixel(fillPoint(2))).toStdString();
        EXPECT_TRUE(near(harness.pixel(fillPoint(3)), highlighted, 6)) << describe(harness.pixel(fillPoint(3))).toStdString();
        // Borders: none at rest, faint while hovered, the accent's 40 % when highlighted.
        EXPECT_TRUE(near(harness.pixel(borderPoint(0)), rest, 4)) << describe(harness.pixel(borderPoint(0))).toStdString();
        EXPECT_TRUE(near(harness.pixel(borderPoint(1)), hoverBorder, 6)) << describe(harness.pixel(borderPoint(1))).toStdString();
        // This tells that the edge differs from the fill, not which colour it has.
        EXPECT_FALSE(near(harness.pixel(borderPoint(2)), highlighted, 6)) << "a selected card has its border";

        // The hovered card shows its options button and both marks; the resting one neither.
        EXPECT_GT(part(1, "optionsButton")->opacity(), 0.99);
        EXPECT_LT(part(0, "optionsButton")->opacity(), 0.01);
        EXPECT_TRUE(part(1, "starMark")->isVisible());
        EXPECT_TRUE(part(1, "pinMark")->isVisible());
        EXPECT_FALSE(part(0, "starMark")->isVisible());
        EXPECT_GT(countDifferent(rect(1, "starMark"), hover), 5) << "star drawn";
        EXPECT_GT(countDifferent(rect(1, "pinMark"), hover), 5) << "pin drawn";
        // A hidden mark still has its place in the layout, so its area can be checked, and there
        // not one pixel may differ from the fill.
        EXPECT_EQ(countDifferent(rect(0, "starMark"), rest), 0) << "no star at rest";
        // The multi-selected card shows its checked box in the accent colour.
        EXPECT_TRUE(part(3, "checkbox")->isVisible());
        EXPECT_FALSE(part(0, "checkbox")->isVisible());
        EXPECT_GT(count(rect(3, "checkbox"), QGuiApplication::palette().color(QPalette::Highlight)), 10);
        EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-looks-%1.png").arg(dark ? u"dark" : u"light")).isEmpty());
        // Takes the pointer off the cards so that the next pass does not begin with one of them
        // hovered.
        harness.moveMouse({2, 2});
    }
}

TEST_F(CardViewTest, MaskedThenRevealedWithTheEye)
{
    const QString secret = QStringLiteral("password: Tr0ub4dor&3xyz");
    ClipboardItem sensitive = makeCardItem(ClipboardType::text, secret);
    sensitive.isSensitive = true;
    ClipboardItem noSource = sensitive;
    // The copy carries the id over, so it gets one of its own and the two cards stay different
    // items.
    noSource.id = QUuid::createUuid();
    // Without a source name the header is expected to be hidden, yet the eye has to remain, or
    // this card could not be revealed by a click.
    noSource.sourceAppName.reset();
    ASSERT_TRUE(show({sensitive, noSource}));

    // This pointer is kept through revealing and masking again, so the later checks also show that
    // the same text item changes its content.
    QQuickItem* text = part(0, "previewText");
    EXPECT_EQ(text->property("text").toString(), QString(24, QChar(0x2022)));
    EXPECT_TRUE(part(0, "lock")->isVisible());
    EXPECT_TRUE(part(0, "eyeMark")->isVisible()) << "the eye shows without hovering";
    EXPECT_FALSE(part(1, "header")->isVisible());
    EXPECT_TRUE(part(1, "eyeMark")->isVisible());
    const AccessibleReading masked = readAccessible(part(0, "card"));
    EXPECT_EQ(masked.name, QStringLiteral("Editor: ") + QString(24, QChar(0x2022))) << "spoken masked too";
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-masked.png")).isEmpty());

    harness.click(rect(0, "eyeMark").center());
    // The steps below depend on the reveal having happened, so the test stops here if it does not
    // come.
    ASSERT_TRUE(waitUntil([&] { return model(0)->isRevealed(); }));
    EXPECT_EQ(text->property("text").toString(), secret);
    EXPECT_FALSE(part(0, "lock")->isVisible());
    EXPECT_GT(count(rect(0, "eyeMark"), QGuiApplication::palette().color(QPalette::Highlight)), 3) << "eye.slash in the accent";
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-revealed.png")).isEmpty());

    // The next opening of the panel masks it again.
    PrivacyManager::shared().resetSessionAuth();
    // Read with no wait in between, so the text has to be masked again by the time the reset
    // returns.
    EXPECT_EQ(text->property("text").toString(), QString(24, QChar(0x2022)));
}

TEST_F(CardViewTest, AMaskedGifLinkIsFetchedOnlyOnceRevealed)
{
    const QString link = QStringLiteral("https://media.example.org/private-invite.gif");
    ClipboardItem sensitive = makeCardItem(ClipboardType::url, link);
    sensitive.isSensitive = true;
    ASSERT_TRUE(show({sensitive}));
    // Gives a premature download time to show up before the list is checked for being empty.
    ViewHarness::settle(100);
    EXPECT_TRUE(source.loads.isEmpty());
    EXPECT_EQ(part(0, "gifLinkView"), nullptr);
    // The mask has 24 bullets for this 44-character link, just as it has for the 24-character
    // secret in the test above, so it does not follow the length of the text.
    EXPECT_EQ(part(0, "previewText")->property("text").toString(), QString(24, QChar(0x2022)));

    harness.click(rect(0, "eyeMark").center());
    ASSERT_TRUE(waitUntil([&] { return part(0, "gifLinkView") != nullptr; }));
    // One entry, so revealing asked for the link once. The recording source does not answer, which
    // keeps the card in its waiting state for the checks below.
    EXPECT_EQ(source.loads, QStringList{link});
    // Waiting: the placeholder, 1.33 x 80 wide, with its spinner.
    EXPECT_TRUE(part(0, "gifSpinner")->isVisible());
    // 1.33 times 80 is 106.4, a fractional width, hence the small tolerance.
    EXPECT_NEAR(rect(0, "gifPlaceholder").width(), 1.33 * 80, 0.01);
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-gif-link-loading.png")).isEmpty());
}

TEST_F(CardViewTest, ClicksContextMenuAndActionRow)
{
    ASSERT_TRUE(show({makeCardItem(ClipboardType::text, QStringLiteral("first")),
                      makeCardItem(ClipboardType::text, QStringLiteral("second"))}));
    // Reads the log anew at each use. The scene adds an entry of the form "row:action" for each
    // call a card makes.
    auto calls = [&] { return harness.root()->property("calls").toStringList(); };

    harness.click(rect(0, "previewText").center());
    // Sent through QTest directly to carry a modifier: Control becomes commandSelect and Shift
    // becomes shiftSelect.
    QTest::mouseClick(&harness.window(), Qt::LeftButton, Qt::ControlModifier, rect(1, "previewText").center().toPoint());
    QTest::mouseClick(&harness.window(), Qt::LeftButton, Qt::ShiftModifier, rect(1, "previewText").center().toPoint());
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("0:select"), QStringLiteral("1:commandSelect"), QStringLiteral("1:shiftSelect")}));

    // The options button opens the row; a click on another card then only closes it.
    harness.root()->setProperty("calls", QStringList());
    // The options button is transparent until its card is hovered, so the pointer goes there
    // before the click, as a person's would.
    harness.moveMouse(rect(0, "card").center());
    ViewHarness::settle(200);
    harness.click(rect(0, "optionsButton").center());
    ViewHarness::settle(400);
    // Holds the number of the row whose actions are open. What follows needs that row open, so the
    // test stops here otherwise.
    ASSERT_EQ(harness.root()->property("expanded").toInt(), 0);
    EXPECT_TRUE(part(0, "copyButton")->isVisible());
    // Hovered with its row open, the card keeps its resting fill and no border.
    ASSERT_TRUE(model(0)->isHovered());
    // The pointer is still on the card, so without the exception for an open row these two points
    // would show the hover fill and its border.
    const QColor rest = over(colour(JWColor::Name::cardBackground, false), background(false));
    EXPECT_TRUE(near(harness.pixel(fillPoint(0)), rest, 4)) << describe(harness.pixel(fillPoint(0))).toStdString();
    EXPECT_TRUE(near(harness.pixel(borderPoint(0)), rest, 4)) << describe(harness.pixel(borderPoint(0))).toStdString();
    EXPECT_EQ(part(0, "optionsButton")->opacity(), 1.0) << "the xmark stays";
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-action-row.png")).isEmpty());
    harness.moveMouse(rect(0, "deleteButton").center());
    ViewHarness::settle(300);
    EXPECT_GT(count(rect(0, "deleteButton"), colour(JWColor::Name::destructive, false), 30), 200) << "hovered Delete is red";
    // The log must then hold closeActions for row 1 and no select: the click is used up by closing
    // the row that was open on the other card.
    harness.click(rect(1, "previewText").center());
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("0:toggleActions"), QStringLiteral("1:closeActions")}));

    // A secondary click opens the menu with its entries in order.
    QTest::mouseClick(&harness.window(), Qt::RightButton, Qt::NoModifier, rect(0, "previewText").center().toPoint());
    ViewHarness::settle(300);
    // The row keeps hold of its menu, and the same object is checked again after the change to
    // dark.
    QObject* menu = row(0)->property("contextMenu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_EQ(menuEntryTexts(menu), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("--"),
                                    QStringLiteral("Favorite"), QStringLiteral("Pin"), QStringLiteral("--"),
                                    QStringLiteral("Delete")}));
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-context-menu.png")).isEmpty());

    // In the dark appearance the menu is dark too.
    QMetaObject::invokeMethod(menu, "close");
    // The menu was closed just above, so the next secondary click opens it anew under the dark
    // scheme.
    harness.root()->setProperty("scheme", 2);
    ViewHarness::settle(300);
    QTest::mouseClick(&harness.window(), Qt::RightButton, Qt::NoModifier, rect(0, "previewText").center().toPoint());
    ViewHarness::settle(300);
    ASSERT_TRUE(menu->property("opened").toBool());
    const QColor menuFill = colour(JWColor::Name::cardBackground, true);
    const QRectF copyEntry = ViewHarness::sceneRect(menuItemAt(menu, 0));
    // More than half of the entry's area must have the fill, which leaves room for the text and
    // the edges.
    EXPECT_GT(count(copyEntry, over(menuFill, background(true)), 30), int(copyEntry.width() * copyEntry.height() / 2))
        << "dark fill";
    EXPECT_GT(count(copyEntry, colour(JWColor::Name::primaryText, true), 60), 20) << "light text on it";
    // The current entry (under the pointer, or reached with the arrow keys) is filled with the accent.
    const QRectF favoriteEntry = ViewHarness::sceneRect(menuItemAt(menu, 3));
    // Separators count as entries: Copy is 0, Paste 1, the separator 2 and Favorite 3.
    menu->setProperty("currentIndex", 3);
    ViewHarness::settle(100);
    EXPECT_GT(count(favoriteEntry, QGuiApplication::palette().color(QPalette::Highlight), 30),
              int(favoriteEntry.width() * favoriteEntry.height() / 2));
    EXPECT_FALSE(harness.saveScreenshot(QStringLiteral("card-context-menu-dark.png")).isEmpty());
}

// People double-click by habit: the second click of a double-click on "…" lands where Delete
// slides in, and must not delete. A single click on Delete, once the row is open, still does.
TEST_F(CardViewTest, ADoubleClickOnTheOptionsButtonDeletesNothing)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    // This interval belongs to the whole application, so the old value is kept for restoring.
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(1000); // room for a slow machine between the two clicks
    // A guard rather than a last line, because a failed ASSERT returns early and would leave the
    // long interval to the tests that follow.
    const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
    // One text takes a single line and the other two, so the button is tried on cards with
    // different content heights.
    for (const QString& text : {QStringLiteral("Одна строка “в кавычках”"),
                                QStringLiteral("两行文字的卡片\nand a second line of it")}) {
        ASSERT_TRUE(show({makeCardItem(ClipboardType::text, text), makeCardItem(ClipboardType::text, QStringLiteral("другой"))}));
        auto calls = [&] { return harness.root()->property("calls").toStringList(); };
        harness.moveMouse(rect(0, "card").center());
        ViewHarness::settle(200);
        // Taken once, before the row opens, and used for both clicks: the pointer stays still
        // while Delete slides under it.
        const QPoint options = rect(0, "optionsButton").center().toPoint();
        QElapsedTimer clock;
        // Started before the first click, so the time it shows is never less than the gap between
        // the two clicks.
        clock.start();
        QTest::mouseClick(&harness.window(), Qt::LeftButton, Qt::NoModifier, options);
        // The second click comes once Delete is under the pointer, as it is for a person.
        ASSERT_TRUE(waitUntil([&] { return rect(0, "deleteButton").contains(options); }, std::chrono::milliseconds(900)));
        // The pair is a double-click only within the 1000 ms set above. The wait ends by 900 ms,
        // and this check stops the test if a slow machine went past the interval anyway.
        ASSERT_LT(clock.elapsed(), 1000);
        QTest::mouseClick(&harness.window(), Qt::LeftButton, Qt::NoModifier, options);
        ViewHarness::settle(50);
        EXPECT_EQ(calls(), QStringList{QStringLiteral("0:toggleActions")}) << text.toStdString();
        // The second click is ignored altogether: it deletes nothing and does not close the row
        // either.
        EXPECT_EQ(harness.root()->property("expanded").toInt(), 0);

        // Later, one click on Delete deletes at once.
        waitUntil([&] { return clock.elapsed() > 1100; }, std::chrono::milliseconds(1500));
        harness.click(rect(0, "deleteButton").center());
        // The row closes before the item is deleted, and the order of the two calls is part of the
        // check.
        EXPECT_EQ(calls(), (QStringList{QStringLiteral("0:toggleActions"), QStringLiteral("0:closeActions"),
                                        QStringLiteral("0:deleteItem")}));
    }
}

TEST_F(CardViewTest, AccessibleTextsInAndOutOfSelectionMode)
{
    ClipboardItem pinned = makeCardItem(ClipboardType::text, QStringLiteral("hello"));
    pinned.isPinned = true;
    ASSERT_TRUE(show({pinned}));
    AccessibleReading card = readAccessible(part(0, "card"));
    EXPECT_EQ(card.role, QAccessible::Button);
    EXPECT_EQ(card.name, QStringLiteral("Editor: hello, Pinned"));
    EXPECT_EQ(card.description, QStringLiteral("Double-tap to copy or insert clipboard content"));
    harness.root()->setProperty("isSelectionMode", true);
    // A reading holds the texts of the moment it was taken, so it is taken again after the mode
    // changes.
    card = readAccessible(part(0, "card"));
    // The selection state comes between the content and "Pinned", and is spoken only in selection
    // mode.
    EXPECT_EQ(card.name, QStringLiteral("Editor: hello, Not selected, Pinned"));
    EXPECT_EQ(card.description, QStringLiteral("Double-tap to select item"));
    const AccessibleReading box = readAccessible(part(0, "checkbox"));
    EXPECT_EQ(box.name, QStringLiteral("Unselected item checkbox"));
    EXPECT_EQ(box.description, QStringLiteral("Double-tap to select"));
}

TEST_F(CardViewTest, CardsOutOfViewStopTheirGifs)
{
    QVariantList values;
    for (int i = 0; i < 30; ++i) {
        ClipboardItem gif = makeCardItem(ClipboardType::image, std::nullopt);
        // Each card gets a file of its own. The temporary byte array lives until the end of the
        // full statement, so the pointer passed here stays valid during the call.
        gif.imagePath = gifFile(QStringLiteral("g%1.gif").arg(i).toUtf8().constData(), {40, 40}, QColor(0, 0, 200));
        values.append(QVariant::fromValue(gif));
    }
    // Loaded without show(), which would fit the window to the scene. This test needs more cards
    // than the window can hold.
    ASSERT_TRUE(harness.load(kListStandIn, {{QStringLiteral("items"), values}}));
    ViewHarness::settle(100);
    // Counts the running players as a pair, in view and out of view. A player is in view when its
    // rectangle meets the window and it is visible; stopped players are in neither number.
    auto running = [&] {
        int visible = 0;
        int hidden = 0;
        const QRectF window(0, 0, harness.window().width(), harness.window().height());
        QList<GifPlayer*> players;
        collectPlayers(harness.root(), players);
        for (GifPlayer* player : players) {
            if (!player->isRunning())
                continue;
            (window.intersects(ViewHarness::sceneRect(player)) && player->isVisible() ? visible : hidden) += 1;
        }
        return std::pair(visible, hidden);
    };
    EXPECT_GT(running().first, 0);
    EXPECT_EQ(running().second, 0);
    QQuickItem* list = harness.item(QStringLiteral("list"));
    // Scrolls far enough to bring other cards into view, while those from the top are dropped or
    // kept for reuse.
    list->setProperty("contentY", 1500);
    ViewHarness::settle(100);
    EXPECT_GT(running().first, 0);
    EXPECT_EQ(running().second, 0) << "a card kept for reuse plays nothing";
    // A fresh list, since collecting appends. Stopped players are included here, because this
    // check is about how many cards exist and not how many play.
    QList<GifPlayer*> players;
    collectPlayers(harness.root(), players);
    EXPECT_LE(players.size(), 12) << "cards are made for the rows in view only";
}

// Another program's name (its WM_CLASS or desktop entry) and a copied file's name are shown as
// typed: markup in them is neither drawn nor followed, so no picture is fetched.
TEST_F(CardViewTest, SourceAndFileNamesWithMarkupAreShownAsTyped)
{
    // A local server takes the place of a remote picture host, so a followed image link shows up
    // as a counted request.
    LoopbackHttpServer pixel;
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    // The reply is a valid picture, so a card that did read the markup would get something to
    // draw.
    pixel.respond(200, png, {}, "image/png");
    // The name in the query tells which of the two texts caused a request if one arrives. Passing
    // both values to one arg() call fills the places in a single pass, so percent signs in the
    // address are not taken for place markers.
    const auto markup = [&](const char* who, const QString& tail) {
        return QStringLiteral("<img src=\"%1\" width=1 height=1>%2")
            .arg(pixel.url(QStringLiteral("/PIXEL.PNG?WHO=") + QString::fromUtf8(who)).toString(), tail);
    };

    const QString appName = markup("card-header", QStringLiteral("<b>Заметки</b> “Notes” 📝"));
    ClipboardItem file = makeCardItem(ClipboardType::file, markup("file-name", QStringLiteral("/home/ana/<i>отчёт</i> 報告.pdf")),
                                      appName);
    ASSERT_TRUE(show({file}));
    ViewHarness::settle(300);
    harness.saveScreenshot(QStringLiteral("card-markup-names.png"));

    QQuickItem* header = part(0, "headerText");
    QQuickItem* preview = part(0, "previewText");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(preview, nullptr);
    for (QQuickItem* text : {header, preview}) {
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_EQ(text->property("textFormat").toInt(), 0); // Text.PlainText
        // Drawn as typed: every character of the markup takes room, far more than the words alone.
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // Read as markup, the tags would vanish and leave roughly the words. Three times their
        // width can be reached only if the tags are drawn as characters.
        EXPECT_GT(text->implicitWidth(), 3 * metrics.horizontalAdvance(QStringLiteral("Заметки Notes 📝")))
            << text->implicitWidth();
    }
    // The header shows the name in capitals, tags included, while the spoken name checked below
    // keeps the original case.
    EXPECT_EQ(header->property("text").toString(), appName.toUpper());
    EXPECT_EQ(preview->property("text").toString(), *file.text);
    EXPECT_TRUE(readAccessible(part(0, "card")).name.startsWith(appName + QStringLiteral(": ")));
    QTest::qWait(300);
    // Checked last, after a further wait, so that a late request is counted too. On failure the
    // message shows the request that came in.
    EXPECT_EQ(pixel.requestCount(), 0) << pixel.lastRequest().constData();
}
