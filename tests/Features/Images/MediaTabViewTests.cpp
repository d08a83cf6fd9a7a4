#include "MediaTabTestSupport.h"

#include "App/RootViews.h"
#include "support/LoopbackHttpServer.h"
#include "support/ViewTestSupport.h"

#include <QQuickItem>
#include <QTest>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

const QUrl kImagesView = QUrl(QStringLiteral("qrc:/Pastrelo/Features/Images/ImagesView.qml"));
const QUrl kGifView = QUrl(QStringLiteral("qrc:/Pastrelo/Features/GIF/GifPickerView.qml"));

QList<QQuickItem*> cards(QQuickItem* root)
{
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("mediaCard") && item->isVisible())
            found.append(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// Distinct card rows and columns, by their positions in the scene.
std::pair<int, int> rowsAndColumns(const QList<QQuickItem*>& tiles)
{
    QSet<int> xs, ys;
    for (QQuickItem* tile : tiles) {
        const QRectF r = ViewHarness::sceneRect(tile);
        xs.insert(qRound(r.x()));
        ys.insert(qRound(r.y()));
    }
    return {static_cast<int>(ys.size()), static_cast<int>(xs.size())};
}

class MediaViewTest : public MediaTabTest {};

} // namespace

// Eight images and four GIFs at two panel widths: the column count follows the width.
TEST_F(MediaViewTest, GridsFollowTheWidth)
{
    for (int i = 0; i < 8; ++i)
        image(QStringLiteral("image%1").arg(i), i % 2 ? QStringLiteral("Browser") : QStringLiteral("Screenshot"));
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("gif%1").arg(i), ClipboardType::image, std::nullopt,
            imageFile(QStringLiteral("anim%1.gif").arg(i), QColor::fromHsv(i * 80, 200, 230), {80, 60}),
            QStringLiteral("Chat"));

    struct Case {
        int width;
        int columns;
    };
    for (const Case& c : {Case{420, 2}, Case{620, 3}}) {
        for (const auto& [view, name, count] : {std::tuple{kImagesView, "images", 8}, std::tuple{kGifView, "gifs", 4}}) {
            SCOPED_TRACE(testing::Message() << name << " at " << c.width);
            ViewHarness harness({c.width, 900});
            ASSERT_TRUE(harness.load(view, {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
            ViewHarness::settle(600);
            const QList<QQuickItem*> tiles = cards(harness.root());
            EXPECT_EQ(tiles.size(), count);
            const auto [rows, columns] = rowsAndColumns(tiles);
            EXPECT_EQ(columns, c.columns);
            EXPECT_EQ(rows, (count + c.columns - 1) / c.columns);
            for (QQuickItem* tile : tiles) {
                EXPECT_GE(tile->width(), 160);
                EXPECT_LE(tile->width(), 200);
            }
            harness.saveScreenshot(QStringLiteral("media-%1-%2.png").arg(QString::fromUtf8(name)).arg(c.width));
        }
    }
}

// A vanished file leaves only the faint placeholder, beside a drawn image; a card of an item
// with no path at all shows the tab's missing-path symbol.
TEST_F(MediaViewTest, MissingFileShowsThePlaceholderAndNoPathTheSymbol)
{
    add(QStringLiteral("vanished"), ClipboardType::image, std::nullopt, folder + QStringLiteral("/gone.png"));
    image(QStringLiteral("present"));
    ViewHarness harness({420, 600});
    ASSERT_TRUE(harness.load(kImagesView, {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
    ViewHarness::settle(600);
    QList<QQuickItem*> tiles = cards(harness.root());
    ASSERT_EQ(tiles.size(), 2);
    std::sort(tiles.begin(), tiles.end(), [](QQuickItem* a, QQuickItem* b) {
        const QRectF ra = ViewHarness::sceneRect(a), rb = ViewHarness::sceneRect(b);
        return std::pair(ra.y(), ra.x()) < std::pair(rb.y(), rb.x());
    });
    // Store order: present, vanished.
    const auto child = [](QQuickItem* tile, const char* name) { return tile->findChild<QQuickItem*>(QString::fromUtf8(name)); };
    EXPECT_NE(child(tiles[0], "imageView"), nullptr);
    QQuickItem* vanished = child(tiles[1], "imageView");
    ASSERT_NE(vanished, nullptr);
    EXPECT_TRUE(vanished->property("failed").toBool());
    EXPECT_EQ(child(tiles[1], "noPathSymbol"), nullptr);
    // The present image's thumbnail is drawn: its centre is the picture's colour, not the placeholder's.
    const QRectF picture = ViewHarness::sceneRect(child(tiles[0], "media"));
    const QColor centre = harness.pixel(picture.center());
    EXPECT_GT(centre.saturation(), 100) << centre.name().toStdString();
    const QRectF empty = ViewHarness::sceneRect(child(tiles[1], "media"));
    EXPECT_LT(harness.pixel(empty.center()).saturation(), 40);
    harness.saveScreenshot(QStringLiteral("media-missing.png"));

    ViewHarness card({180, 150});
    ASSERT_TRUE(card.load(QUrl(QStringLiteral("qrc:/Pastrelo/Features/Images/MediaGridCard.qml")),
                          {{QStringLiteral("itemId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("thumbnail"), QStringLiteral("symbol")},
                           {QStringLiteral("imagePath"), QString()},
                           {QStringLiteral("gifLink"), QString()},
                           {QStringLiteral("isFavorite"), false},
                           {QStringLiteral("kindLabel"), QStringLiteral("IMAGE")},
                           {QStringLiteral("timeText"), QStringLiteral("10:00")},
                           {QStringLiteral("accessibleLabel"), QStringLiteral("Image, Copied image")},
                           {QStringLiteral("accessibleHint"), QString()},
                           {QStringLiteral("isSelected"), false}}));
    ViewHarness::settle(300);
    QQuickItem* symbol = card.item(QStringLiteral("noPathSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->isVisible());
    EXPECT_EQ(symbol->property("name").toString(), QStringLiteral("photo"));
    EXPECT_EQ(card.item(QStringLiteral("imageView")), nullptr);
}

// Selection through the view: Ctrl-click selects, the badge and bar show, Escape leaves.
TEST_F(MediaViewTest, SelectingShowsBadgesAndTheBar)
{
    for (int i = 0; i < 4; ++i)
        image(QStringLiteral("i%1").arg(i));
    ViewHarness harness({420, 600});
    ASSERT_TRUE(harness.load(kImagesView, {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
    ViewHarness::settle(500);
    harness.click(harness.item(QStringLiteral("selectButton")));
    ViewHarness::settle(500);
    auto* vm = harness.root()->property("viewModel").value<ImagesViewModel*>();
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(vm->isSelectionMode());
    QList<QQuickItem*> tiles = cards(harness.root());
    harness.click(tiles.first());
    ViewHarness::settle(500);
    EXPECT_EQ(vm->selectedCount(), 1);
    EXPECT_TRUE(harness.item(QStringLiteral("batchBar"))->isVisible());
    // What assistive technology reads of the header and the shared bar, in the images' words.
    struct Reading {
        const char* item;
        const char* name;
        const char* description;
    };
    for (const Reading& r : {Reading{"searchInput", "Search image source...", ""},
                             Reading{"selectButton", "Done, exit selection mode", "Exits multi-selection mode"},
                             Reading{"batchCountChip", "1 images selected", ""},
                             Reading{"batchSelectAll", "Select all images", "Toggles selection for all images"},
                             Reading{"batchCopy", "Copy 1 selected images", "Copies selected images to clipboard"},
                             Reading{"batchDelete", "Delete 1 selected images", "Permanently deletes selected images"},
                             Reading{"batchPaste", "Paste 1 selected images", "Inserts selected images into active app"},
                             Reading{"batchDone", "Done, exit selection mode", "Clears selection and closes action bar"}}) {
        const AccessibleReading reading = readAccessible(harness.item(QString::fromUtf8(r.item)));
        EXPECT_EQ(reading.name, QString::fromUtf8(r.name)) << r.item;
        EXPECT_EQ(reading.description, QString::fromUtf8(r.description)) << r.item;
    }
    harness.saveScreenshot(QStringLiteral("media-selecting.png"));
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    ViewHarness::settle(500);
    EXPECT_FALSE(vm->isSelectionMode());
    EXPECT_EQ(vm->selectedCount(), 0);
}

// In the panel, reached through its tab button and with nothing clicked inside the tab: Escape
// after Select leaves selection mode, Return after Select and a click pastes, and a Select that
// is hidden is not read out.
TEST_F(MediaViewTest, InThePanelEscapeAndReturnAfterSelect)
{
    const SharedPasteSeams seams(*paste.service);
    ViewHarness harness({420, 600});
    ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
    ViewHarness::settle(400);
    harness.click(harness.item(QStringLiteral("tab_image")));
    ViewHarness::settle(400);
    const QString select = QStringLiteral("Select multiple images");
    EXPECT_FALSE(accessibleButtonNames(&harness.window()).contains(select)) << "no images, no Select";
    image(QStringLiteral("first"));
    image(QStringLiteral("second"));
    ViewHarness::settle(300);
    EXPECT_TRUE(accessibleButtonNames(&harness.window()).contains(select));
    ImagesViewModel* tab = nullptr;
    for (QQuickItem* slot : harness.item(QStringLiteral("tabContent"))->childItems()) {
        for (QQuickItem* view : slot->childItems()) {
            if (slot->property("front").toBool())
                tab = qobject_cast<ImagesViewModel*>(view->property("viewModel").value<QObject*>());
        }
    }
    ASSERT_NE(tab, nullptr);

    harness.click(harness.item(QStringLiteral("selectButton")));
    ViewHarness::settle(500);
    ASSERT_TRUE(tab->isSelectionMode());
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_FALSE(tab->isSelectionMode());

    harness.click(harness.item(QStringLiteral("selectButton")));
    ViewHarness::settle(500);
    harness.click(cards(harness.root()).value(1));
    ViewHarness::settle(300);
    ASSERT_EQ(tab->selectedCount(), 1);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    EXPECT_FALSE(paste.pasteboard.content(QStringLiteral("image/png")).isEmpty());
    EXPECT_FALSE(tab->isSelectionMode());
}

// The kind label carries the source program's name: markup in it is shown as typed and fetches
// nothing.
TEST_F(MediaViewTest, SourceNameWithMarkupIsShownAsTyped)
{
    LoopbackHttpServer pixel;
    pixel.respond(200, "not a picture", {}, "image/png");
    const QString label = QStringLiteral("<IMG SRC=\"%1\" WIDTH=1 HEIGHT=1>ЗАМЕТКИ “NOTES” 📝")
                              .arg(pixel.url(QStringLiteral("/PIXEL.PNG?WHO=MEDIA-CARD")).toString());
    ViewHarness card({180, 150});
    ASSERT_TRUE(card.load(QUrl(QStringLiteral("qrc:/Pastrelo/Features/Images/MediaGridCard.qml")),
                          {{QStringLiteral("itemId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("thumbnail"), QStringLiteral("symbol")},
                           {QStringLiteral("imagePath"), QString()},
                           {QStringLiteral("gifLink"), QString()},
                           {QStringLiteral("isFavorite"), false},
                           {QStringLiteral("kindLabel"), label},
                           {QStringLiteral("timeText"), QStringLiteral("10:00")},
                           {QStringLiteral("accessibleLabel"), label + QStringLiteral(", Copied image")},
                           {QStringLiteral("accessibleHint"), QString()},
                           {QStringLiteral("isSelected"), false}}));
    ViewHarness::settle(300);
    card.saveScreenshot(QStringLiteral("media-markup-name.png"));
    QQuickItem* kind = card.item(QStringLiteral("kindLabel"));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->property("textFormat").toInt(), 0); // Text.PlainText
    EXPECT_EQ(kind->property("text").toString(), label);
    EXPECT_GT(kind->implicitWidth(), 300) << "every character of the markup is drawn";
    QTest::qWait(300);
    EXPECT_EQ(pixel.requestCount(), 0) << pixel.lastRequest().constData();
}
