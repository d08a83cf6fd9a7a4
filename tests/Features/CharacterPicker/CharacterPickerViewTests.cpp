// The three picker tabs rendered offscreen at the panel's content size, each on a model whose
// clipboard, paste service and clock are the paste fixture's: layout of the header and the
// adaptive grid, search and clear, the pills, hover, copy and badge, what assistive technology
// reads, colour emoji, and pictures of each tab in both appearances.
#include "FontPreferencesEnvironment.h"

#include "Core/DesignSystem/DesignSystem.h"
#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/CharacterPicker/GlyphPicture.h"
#include "Features/CharacterPicker/TextInputClipboardGuard.h"
#include "Services/PasteServiceFixture.h"
#include "support/ViewTestSupport.h"

#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QQmlIncubationController>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;
using Kind = CharacterPickerModel::Kind;

namespace {

// The panel's content area below the tab strip.
constexpr QSize kContentSize{420, 500};

struct ViewCase {
    Kind kind;
    const char* file;
    const char* name;
    qreal frameWidth; // 0: the column's width
    qreal frameHeight;
    qreal hoverScale;
};

const ViewCase kViews[] = {
    {Kind::Emoji, "Emoji/EmojiPickerView.qml", "emoji", 38, 38, 1.2},
    {Kind::Kaomoji, "Kaomoji/KaomojiPickerView.qml", "kaomoji", 0, 52, 1.03},
    {Kind::Symbols, "Symbols/SymbolsPickerView.qml", "symbols", 40, 38, 1.15},
};

const ViewCase& viewCase(Kind kind)
{
    return *std::find_if(std::begin(kViews), std::end(kViews), [&](const ViewCase& c) { return c.kind == kind; });
}

// Pixels of clear colour (not white, black or grey) in a square around a point.
int colouredPixels(const QImage& image, QPointF centre, int halfSide)
{
    int count = 0;
    for (int y = int(centre.y()) - halfSide; y <= int(centre.y()) + halfSide; ++y) {
        for (int x = int(centre.x()) - halfSide; x <= int(centre.x()) + halfSide; ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y).hsvSaturation() > 120)
                ++count;
        }
    }
    return count;
}

class PickerViewTest : public ::testing::Test {
protected:
    // Shows the picker tab of that kind, drawn in the given appearance on the panel's background.
    void show(Kind kind, Appearance::Scheme scheme = Appearance::Scheme::light)
    {
        shown = &viewCase(kind);
        harness.reset(); // before the model it shows
        picker = std::make_unique<CharacterPickerModel>(
            kind, CharacterPickerServices{&fixture.pasteboard, fixture.service.get(), &fixture.clock});
        harness = std::make_unique<ViewHarness>(kContentSize);
        setScheme(scheme);
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/Pastrelo/Features/") + QLatin1String(shown->file)),
                                 {{QStringLiteral("picker"), QVariant::fromValue<QObject*>(picker.get())}}));
        ASSERT_EQ(harness->root()->property("picker").value<QObject*>(), picker.get());
        ViewHarness::settle(100);
    }

    DesignSystem* designSystem()
    {
        return harness->engine().singletonInstance<DesignSystem*>(qmlTypeId("Pastrelo", 1, 0, "DesignSystem"));
    }
    void setScheme(Appearance::Scheme scheme)
    {
        designSystem()->setPreferredScheme(scheme);
        harness->window().setColor(designSystem()->panelBackground());
    }

    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = harness->item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QQuickItem* cell(int index) const { return harness->item(QStringLiteral("characterCell_") + QString::number(index)); }
    QQuickItem* pill(int index) const { return harness->item(QStringLiteral("categoryPill_") + QString::number(index)); }
    // The cell's hover on its spring: 0 at rest, 1 hovered.
    static qreal hoverOf(const QQuickItem* cellButton) { return cellButton->parentItem()->property("hover").toReal(); }
    QString glyphAt(int row) const
    {
        return picker->cells()->index(row, 0).data(CharacterCellListModel::GlyphRole).toString();
    }
    bool isVisible(const QString& name) const
    {
        const QQuickItem* found = harness->item(name);
        return found && found->isVisible();
    }
    // Keys pressed in the focused field.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&harness->window(), *c);
    }
    static void pressAction(QQuickItem* control)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    PasteFixture fixture;
    std::unique_ptr<CharacterPickerModel> picker;
    const ViewCase* shown = nullptr;
    std::unique_ptr<ViewHarness> harness;
};

} // namespace

TEST_F(PickerViewTest, FirstShowListsTheFirstCategoryInACentredAdaptiveGrid)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);

        EXPECT_EQ(item(QStringLiteral("pickerTitle"))->property("text").toString(), picker->title());
        EXPECT_FALSE(isVisible(QStringLiteral("copyBadge")));
        EXPECT_TRUE(isVisible(QStringLiteral("searchPlaceholder")));
        EXPECT_EQ(item(QStringLiteral("searchPlaceholder"))->property("text").toString(), picker->searchPlaceholder());
        EXPECT_FALSE(isVisible(QStringLiteral("clearSearchButton")));
        EXPECT_TRUE(isVisible(QStringLiteral("categoryBar")));
        EXPECT_EQ(item(QStringLiteral("categoryBar"))->property("count").toInt(), picker->categories()->rowCount());
        EXPECT_TRUE(isVisible(QStringLiteral("grid")));
        EXPECT_FALSE(isVisible(QStringLiteral("noResults")));
        QQuickItem* grid = item(QStringLiteral("grid"));
        EXPECT_EQ(grid->property("count").toInt(), picker->cells()->rowCount());

        // The columns AdaptiveGridColumns fits into the width inside 12 points of padding,
        // centred, each cell's frame centred in its column.
        const qreal available = kContentSize.width() - 24;
        const int columns = picker->columnCount(available);
        const qreal columnWidth = picker->columnWidth(available);
        const qreal gridWidth = columns * columnWidth + (columns - 1) * picker->columnSpacing();
        const qreal left = (kContentSize.width() - gridWidth) / 2;
        const qreal frameWidth = c.frameWidth > 0 ? c.frameWidth : columnWidth;
        const QRectF first = ViewHarness::sceneRect(cell(0));
        EXPECT_NEAR(first.width(), frameWidth, 0.01);
        EXPECT_NEAR(first.height(), c.frameHeight, 0.01);
        EXPECT_NEAR(first.center().x(), left + columnWidth / 2, 1);
        const QRectF second = ViewHarness::sceneRect(cell(1));
        EXPECT_NEAR(second.x() - first.x(), columnWidth + picker->columnSpacing(), 0.01);
        const QRectF nextRow = ViewHarness::sceneRect(cell(columns));
        EXPECT_NEAR(nextRow.y() - first.y(), c.frameHeight + picker->rowSpacing(), 0.01);
        EXPECT_NEAR(nextRow.x(), first.x(), 0.01);
        const QRectF divider = ViewHarness::sceneRect(item(QStringLiteral("pickerScrollArea")));
        EXPECT_NEAR(first.y() - divider.y(), 10, 0.01);

        // What assistive technology reads.
        const AccessibleReading field = readAccessible(item(QStringLiteral("searchField")));
        EXPECT_EQ(field.role, QAccessible::EditableText);
        EXPECT_EQ(field.name, picker->searchAccessibilityLabel());
        EXPECT_EQ(field.description, QString());
        const AccessibleReading firstPill = readAccessible(pill(0));
        EXPECT_EQ(firstPill.role, QAccessible::Button);
        EXPECT_EQ(firstPill.name, picker->categories()->index(0, 0).data(CharacterCategoryListModel::AccessibilityLabelRole));
        EXPECT_TRUE(firstPill.state.selected);
        EXPECT_FALSE(readAccessible(pill(1)).state.selected);
        const AccessibleReading firstCell = readAccessible(cell(0));
        EXPECT_EQ(firstCell.role, QAccessible::Button);
        EXPECT_EQ(firstCell.name, picker->cells()->index(0, 0).data(CharacterCellListModel::AccessibilityLabelRole));
        EXPECT_EQ(firstCell.description, picker->cellAccessibilityHint());

        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-light.png").arg(QLatin1String(c.name))).isEmpty());
        setScheme(Appearance::Scheme::dark);
        ViewHarness::settle(400);
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-dark.png").arg(QLatin1String(c.name))).isEmpty());
        // The title is drawn light on the dark panel.
        EXPECT_GT(designSystem()->primaryText().lightness(), 200);
    }
}

TEST_F(PickerViewTest, TypingHidesThePillsAndSearchesUntilCleared)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);
        harness->click(item(QStringLiteral("searchField")));
        picker->selectCategory(1);
        const QList<QString> secondCategory = [&] {
            QList<QString> glyphs;
            for (int row = 0; row < picker->cells()->rowCount(); ++row)
                glyphs.append(glyphAt(row));
            return glyphs;
        }();

        // Capitals are typed as they are; the filter lowers them.
        type("HEART");
        ViewHarness::settle(50);
        EXPECT_EQ(picker->searchQuery(), QStringLiteral("HEART"));
        EXPECT_FALSE(isVisible(QStringLiteral("searchPlaceholder")));
        EXPECT_FALSE(isVisible(QStringLiteral("categoryBar")));
        EXPECT_TRUE(isVisible(QStringLiteral("clearSearchButton")));
        ASSERT_TRUE(picker->hasResults());
        EXPECT_EQ(item(QStringLiteral("grid"))->property("count").toInt(), picker->cells()->rowCount());
        // The grid moves up into the bar's place.
        EXPECT_LT(ViewHarness::sceneRect(item(QStringLiteral("pickerScrollArea"))).y(), 110);

        type("zzqx");
        ViewHarness::settle(50);
        EXPECT_FALSE(isVisible(QStringLiteral("grid")));
        EXPECT_TRUE(isVisible(QStringLiteral("noResults")));
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-no-results.png").arg(QLatin1String(c.name))).isEmpty());

        harness->click(item(QStringLiteral("clearSearchButton")));
        ViewHarness::settle(50);
        EXPECT_TRUE(picker->searchQuery().isEmpty());
        EXPECT_EQ(item(QStringLiteral("searchField"))->property("text").toString(), QString());
        EXPECT_TRUE(isVisible(QStringLiteral("categoryBar")));
        EXPECT_TRUE(isVisible(QStringLiteral("searchPlaceholder")));
        EXPECT_FALSE(isVisible(QStringLiteral("clearSearchButton")));
        EXPECT_TRUE(isVisible(QStringLiteral("grid")));
        // The category chosen before the search comes back.
        EXPECT_EQ(picker->selectedCategoryIndex(), 1);
        ASSERT_EQ(picker->cells()->rowCount(), secondCategory.size());
        EXPECT_EQ(glyphAt(0), secondCategory.first());
    }
}

// The pills that do not fit scroll on past the header's padding to the tab's edge, faded out
// at an edge that has more of them beyond it, and the last one ends on the padding.
TEST_F(PickerViewTest, PillsScrollToTheEdgeUnderAFade)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);
        QQuickItem* bar = item(QStringLiteral("categoryBar"));
        const QRectF barRect = ViewHarness::sceneRect(bar);
        EXPECT_EQ(barRect.left(), 0);
        EXPECT_EQ(barRect.width(), kContentSize.width());
        EXPECT_EQ(ViewHarness::sceneRect(pill(0)).left(), 14) << "the first pill starts on the padding";
        const bool overflows = bar->property("contentWidth").toReal() + 28 > kContentSize.width();
        EXPECT_FALSE(isVisible(QStringLiteral("categoryFadeLeading")));
        EXPECT_EQ(isVisible(QStringLiteral("categoryFadeTrailing")), overflows);
        if (!overflows)
            continue;
        // Scrolled as far as it goes.
        bar->setProperty("contentX", bar->property("originX").toReal() + bar->property("contentWidth").toReal()
                                         + bar->property("rightMargin").toReal() - bar->width());
        ViewHarness::settle(50);
        EXPECT_TRUE(isVisible(QStringLiteral("categoryFadeLeading")));
        EXPECT_FALSE(isVisible(QStringLiteral("categoryFadeTrailing")));
        const int last = bar->property("count").toInt() - 1;
        EXPECT_NEAR(ViewHarness::sceneRect(pill(last)).right(), kContentSize.width() - 14, 0.5);
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-pills-end.png").arg(QLatin1String(c.name))).isEmpty());
    }
}

TEST_F(PickerViewTest, PillsSelectTheirCategory)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);
        QSignalSpy selected(picker.get(), &CharacterPickerModel::selectedCategoryIndexChanged);

        harness->click(pill(2));
        EXPECT_EQ(picker->selectedCategoryIndex(), 2);
        ViewHarness::settle(250);
        EXPECT_TRUE(readAccessible(pill(2)).state.selected);
        EXPECT_FALSE(readAccessible(pill(0)).state.selected);
        EXPECT_EQ(item(QStringLiteral("grid"))->property("count").toInt(), picker->cells()->rowCount());
        EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("grid"))->property("opacity").toReal() == 1.0; }));

        // Assistive technology presses a pill as a click does.
        pressAction(pill(1));
        EXPECT_EQ(picker->selectedCategoryIndex(), 1);
        EXPECT_EQ(selected.size(), 2);
    }
}

TEST_F(PickerViewTest, HoverGrowsTheCellAndAClickCopiesAndShowsTheBadge)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);
        QQuickItem* first = cell(0);
        ASSERT_TRUE(first);
        const QString glyph = glyphAt(0);
        const QRectF resting = ViewHarness::sceneRect(first);

        harness->moveMouse(resting.center());
        EXPECT_EQ(picker->hoveredGlyph(), glyph);
        // The spring has settled (slower on a sanitized build).
        EXPECT_TRUE(waitUntil([&] { return std::abs(hoverOf(first) - 1.0) < 0.01; })) << hoverOf(first);
        ViewHarness::settle(100);
        // The frame grows about its centre.
        const QRectF face = ViewHarness::sceneRect(first->parentItem()->childItems().first());
        EXPECT_NEAR(face.width(), resting.width() * c.hoverScale, 0.5);
        EXPECT_NEAR(face.center().x(), resting.center().x(), 0.5);
        // The hover fill shows in the corner of the frame, inside its border.
        const QColor cardHover = designSystem()->cardHover();
        const QColor drawn = harness->pixel(face.topLeft() + QPointF(face.width() / 2, 3));
        EXPECT_TRUE(near(drawn, over(cardHover, designSystem()->panelBackground()), 12))
            << describe(drawn).toStdString() << " over " << describe(cardHover).toStdString();
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-hover.png").arg(QLatin1String(c.name))).isEmpty());

        harness->click(resting.center());
        EXPECT_EQ(fixture.pasteboard.content(Pasteboard::kPlainTextType), glyph.toUtf8());
        EXPECT_EQ(picker->copiedGlyph(), glyph);
        EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("copyBadge"))->property("opacity").toReal() == 1.0; }));
        EXPECT_TRUE(isVisible(QStringLiteral("copyBadge")));
        EXPECT_EQ(item(QStringLiteral("copyBadgeText"))->property("text").toString(), picker->badgeText());
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-copied.png").arg(QLatin1String(c.name))).isEmpty());

        // Leaving the cell ends the hover; 1.5 s after the copy the badge fades out.
        harness->moveMouse(QPointF(kContentSize.width() - 2, kContentSize.height() - 2));
        EXPECT_TRUE(picker->hoveredGlyph().isEmpty());
        fixture.clock.advanceTo(fixture.clock.now() + CharacterPickerModel::badgeDuration);
        EXPECT_TRUE(waitUntil([&] { return std::abs(hoverOf(first)) < 0.01; })) << hoverOf(first);
        EXPECT_TRUE(waitUntil([&] { return !isVisible(QStringLiteral("copyBadge")); }));
    }
}

TEST_F(PickerViewTest, AssistiveTechnologyCopiesACellAndClearsTheSearch)
{
    show(Kind::Symbols);
    picker->setSearchQuery(QStringLiteral("pi"));
    ViewHarness::settle(50);
    ASSERT_TRUE(picker->hasResults());
    const QString glyph = glyphAt(0);
    pressAction(cell(0));
    EXPECT_EQ(picker->copiedGlyph(), glyph);
    EXPECT_EQ(fixture.pasteboard.content(Pasteboard::kPlainTextType), glyph.toUtf8());

    const AccessibleReading clear = readAccessible(item(QStringLiteral("clearSearchButton")));
    EXPECT_EQ(clear.role, QAccessible::Button);
    EXPECT_EQ(clear.name, QStringLiteral("Clear search"));
    pressAction(item(QStringLiteral("clearSearchButton")));
    EXPECT_FALSE(picker->isSearching());
}

TEST_F(PickerViewTest, EmojiAreDrawnInColourAndSymbolsInTheTextColour)
{
    for (Appearance::Scheme scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
        SCOPED_TRACE(scheme == Appearance::Scheme::light ? "light" : "dark");
        show(Kind::Emoji, scheme);
        // The grinning face, and in Hearts the red heart (both have black outlines in the
        // first fallback face).
        EXPECT_GT(colouredPixels(harness->grab(), ViewHarness::sceneRect(cell(0)).center(), 12), 40);
        picker->selectCategory(2);
        // The new category's fade-in has ended.
        EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("grid"))->property("opacity").toReal() == 1.0; }));
        EXPECT_GT(colouredPixels(harness->grab(), ViewHarness::sceneRect(cell(0)).center(), 12), 40);

        // The symbols ↔ and ♥ are also in the emoji font; the picker draws them as text.
        show(Kind::Symbols, scheme);
        for (const QString& text : {QStringLiteral("\u2194"), QStringLiteral("\u2665")}) {
            SCOPED_TRACE(text.toStdString());
            picker->setSearchQuery(text);
            ViewHarness::settle(50);
            ASSERT_TRUE(picker->hasResults());
            ASSERT_EQ(glyphAt(0), text);
            const QImage frame = harness->grab();
            const QRectF box = ViewHarness::sceneRect(cell(0));
            EXPECT_EQ(colouredPixels(frame, box.center(), 8), 0);
            // Drawn, in the text colour: some pixel is close to it.
            bool ink = false;
            for (int y = int(box.top()) + 4; y < int(box.bottom()) - 4 && !ink; ++y) {
                for (int x = int(box.left()) + 4; x < int(box.right()) - 4 && !ink; ++x)
                    ink = near(frame.pixelColor(x, y), designSystem()->primaryText(), 40);
            }
            EXPECT_TRUE(ink);
        }
    }
}

// An emoji's picture is drawn the first time it shows; typing the same letters again, or coming
// back to the category, draws none (each layout of a colour emoji would decode it again).
TEST_F(PickerViewTest, EmojiPicturesAreDrawnOnceEach)
{
    show(Kind::Emoji);
    harness->click(item(QStringLiteral("searchField")));
    const auto typeAndClear = [&] {
        for (const char* letter : {"h", "e", "a", "r", "t"}) {
            type(letter);
            (void)harness->grab();
        }
        harness->click(item(QStringLiteral("clearSearchButton")));
        (void)harness->grab();
    };
    typeAndClear();
    const int drawn = GlyphPicture::picturesDrawn();
    EXPECT_GT(drawn, 0);
    typeAndClear();
    EXPECT_EQ(GlyphPicture::picturesDrawn(), drawn);
    EXPECT_GT(colouredPixels(harness->grab(), ViewHarness::sceneRect(cell(0)).center(), 12), 40);
}

TEST_F(PickerViewTest, SearchFieldIgnoresClipboardChangeReports)
{
    show(Kind::Emoji);
    auto* guard = harness->root()->findChild<TextInputClipboardGuard*>();
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->target(), item(QStringLiteral("searchField")));
    // The field was listening and is no longer.
    EXPECT_TRUE(guard->isDetached());
    EXPECT_FALSE(QObject::disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, guard->target(), nullptr));
}


namespace {

// Qt's warnings about a view's delegates, while it lives.
class DelegateWarnings {
public:
    DelegateWarnings() { s_previous = qInstallMessageHandler(&DelegateWarnings::handle); }
    ~DelegateWarnings() { qInstallMessageHandler(s_previous); }
    static QStringList& seen()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("DelegateModel")))
            seen().append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// Incubates only when told: a delegate built asynchronously stays half-made meanwhile.
class HeldIncubation : public QQmlIncubationController {
public:
    void finish() { incubateFor(1000); }
};

} // namespace

// A keystroke that leaves no result while the grid is still building a row below its viewport
// (asynchronously, as it does ahead of scrolling): Qt's view then cancelled that request by its
// old index, gone from the emptied model ("DelegateModel::cancel: index out range").
TEST_F(PickerViewTest, AQueryWithNoResultsWhileARowIsBeingBuiltWarnsNothing)
{
    const DelegateWarnings warnings;
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        DelegateWarnings::seen().clear();
        HeldIncubation incubation;
        harness.reset();
        picker = std::make_unique<CharacterPickerModel>(
            c.kind, CharacterPickerServices{&fixture.pasteboard, fixture.service.get(), &fixture.clock});
        harness = std::make_unique<ViewHarness>(kContentSize);
        harness->engine().setIncubationController(&incubation);
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/Pastrelo/Features/") + QLatin1String(c.file)),
                                 {{QStringLiteral("picker"), QVariant::fromValue<QObject*>(picker.get())}}));
        harness->click(item(QStringLiteral("searchField")));
        type("a");
        ViewHarness::settle(100); // the view asks for the rows below it
        type("zzqx");
        ViewHarness::settle(50);
        incubation.finish();
        harness.reset();
        EXPECT_EQ(DelegateWarnings::seen(), QStringList());
    }
}
