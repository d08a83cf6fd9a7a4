// The panel's root view rendered offscreen at its default size: layout of the strip, pixels of
// the chip and the hover fill in both appearances, tab switching, the entrance, the cursor and
// what assistive technology reads.
#include "App/ClipboardPanel.h"
#include "App/RootViews.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/DesignSystem/JWColor.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Features/ClipboardHistory/PanelTab.h"
#include "Features/QmlModule.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

constexpr QSize kDefaultSize{420, 560};

void saveTheme(AppTheme theme)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.theme = theme;
    SettingsRepository::shared().save(settings);
}

class MainPanelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveTheme(AppTheme::light);
        ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(&store)}}));
        ViewHarness::settle(900); // the entrance
    }

    QQuickItem* tabButton(PanelTab tab) const { return harness.item(QStringLiteral("tab_") + key(tab)); }
    QString selectedTab() const { return harness.root()->property("selectedTabName").toString(); }
    // The tab views now alive, by their type name.
    QStringList contentViews() const
    {
        QStringList names;
        const QQuickItem* content = harness.item(QStringLiteral("tabContent"));
        for (const QQuickItem* slot : content->childItems()) {
            for (const QQuickItem* view : slot->childItems())
                names.append(QString::fromLatin1(view->metaObject()->className()).section(QLatin1Char('_'), 0, 0));
        }
        return names;
    }
    QQuickItem* contentView(const char* typeName) const
    {
        const QQuickItem* content = harness.item(QStringLiteral("tabContent"));
        for (const QQuickItem* slot : content->childItems()) {
            for (QQuickItem* view : slot->childItems()) {
                if (QString::fromLatin1(view->metaObject()->className()).startsWith(QLatin1String(typeName)))
                    return view;
            }
        }
        return nullptr;
    }

    ClipboardStore store;
    mutable ViewHarness harness{kDefaultSize};
};

TEST_F(MainPanelViewTest, TheStripIsCentredAndHoldsSevenButtonsInOrder)
{
    const QRectF row = ViewHarness::sceneRect(harness.item(QStringLiteral("tabRow")));
    EXPECT_EQ(row.width(), 298);
    EXPECT_EQ(row.height(), 30);
    EXPECT_EQ(row.center().x(), kDefaultSize.width() / 2.0);
    EXPECT_EQ(row.top(), 12 + 3); // padding above the track, then the track's own
    const QRectF track = ViewHarness::sceneRect(harness.item(QStringLiteral("tabTrack")));
    EXPECT_EQ(track, row.adjusted(-3, -3, 3, 3));

    for (std::size_t i = 0; i < allPanelTabs.size(); ++i) {
        SCOPED_TRACE(key(allPanelTabs[i]).toStdString());
        const QQuickItem* button = tabButton(allPanelTabs[i]);
        ASSERT_NE(button, nullptr);
        const QRectF frame = ViewHarness::sceneRect(button);
        EXPECT_EQ(frame, QRectF(row.left() + 43.0 * double(i), row.top(), 40, 30));
    }
    // The band ends with the divider below the track's 8-point bottom padding.
    const QRectF band = ViewHarness::sceneRect(harness.item(QStringLiteral("tabBar")));
    EXPECT_EQ(band, QRectF(0, 0, kDefaultSize.width(), 12 + 36 + 8 + 1));
}

TEST_F(MainPanelViewTest, ChipAndHoverFillInLightAndDark)
{
    struct Case {
        AppTheme theme;
        bool dark;
        const char* screenshot;
    };
    for (const Case& c : {Case{AppTheme::light, false, "panel-offscreen-light.png"},
                          Case{AppTheme::dark, true, "panel-offscreen-dark.png"}}) {
        SCOPED_TRACE(c.screenshot);
        saveTheme(c.theme);
        NotificationCenter::defaultCenter().post(Notifications::themeChanged);
        const QRectF emoji = ViewHarness::sceneRect(tabButton(PanelTab::emoji));
        harness.moveMouse(emoji.center());
        ViewHarness::settle(300);

        // The panel is opaque offscreen (no compositing manager): its own background, the
        // track's faint tint, then the chip or the fill.
        const AppearanceContext appearance{c.dark, QGuiApplication::palette()};
        const QColor background = panelMaterial(appearance, false);
        EXPECT_TRUE(near(harness.pixel({4, 4}), background)) << describe(harness.pixel({4, 4})).toStdString();
        QColor tint = JWColor::resolve(JWColor::Name::primaryText, appearance);
        tint.setAlphaF(0.04f);
        const QColor track = over(tint, background);
        const QColor chip = over(JWColor::resolve(JWColor::Name::selectedTabBackground, appearance), track);
        const QColor fill = over(JWColor::resolve(JWColor::Name::cardHover, appearance), track);
        if (!c.dark) {
            EXPECT_EQ(chip, QColor(Qt::white));
        }

        // Sampled left of the glyph, clear of the rounded corners.
        const auto sample = [&](PanelTab tab) {
            return harness.pixel(ViewHarness::sceneRect(tabButton(tab)).topLeft() + QPointF(5, 15));
        };
        EXPECT_TRUE(near(sample(PanelTab::clipboard), chip)) << describe(sample(PanelTab::clipboard)).toStdString();
        EXPECT_TRUE(near(sample(PanelTab::emoji), fill)) << describe(sample(PanelTab::emoji)).toStdString();
        EXPECT_TRUE(near(sample(PanelTab::gif), track)) << describe(sample(PanelTab::gif)).toStdString();
        EXPECT_FALSE(harness.saveScreenshot(QString::fromLatin1(c.screenshot)).isEmpty());

        // Selected and hovered: the chip, not the fill.
        harness.moveMouse(ViewHarness::sceneRect(tabButton(PanelTab::clipboard)).center());
        ViewHarness::settle(300);
        EXPECT_TRUE(near(sample(PanelTab::clipboard), chip)) << describe(sample(PanelTab::clipboard)).toStdString();
        EXPECT_TRUE(near(sample(PanelTab::emoji), track));
        harness.moveMouse({5, 300});
    }
}

TEST_F(MainPanelViewTest, AClickSelectsATabAndLeavingATabDiscardsItsView)
{
    EXPECT_EQ(selectedTab(), QStringLiteral("clipboard"));
    EXPECT_EQ(contentViews(), QStringList{QStringLiteral("ClipboardHistoryView")});
    const QQuickItem* firstHistory = contentView("ClipboardHistoryView");
    const QObject* historyModel = harness.root()->property("historyViewModel").value<QObject*>();

    harness.click(tabButton(PanelTab::emoji));
    EXPECT_EQ(selectedTab(), QStringLiteral("emoji"));
    // Cross-fading: both are there for 0.15 s, then only the new one.
    EXPECT_EQ(contentViews().size(), 2);
    EXPECT_TRUE(waitUntil([&] { return contentViews() == QStringList{QStringLiteral("EmojiPickerView")}; }));
    const QQuickItem* emoji = contentView("EmojiPickerView");

    // The selected tab again changes nothing.
    harness.click(tabButton(PanelTab::emoji));
    ViewHarness::settle(300);
    EXPECT_EQ(contentView("EmojiPickerView"), emoji);

    // Each tab shows its own view, built with what it needs.
    const std::vector<std::pair<PanelTab, const char*>> views = {
        {PanelTab::favorites, "FavoritesView"}, {PanelTab::gif, "GifPickerView"},
        {PanelTab::image, "ImagesView"},        {PanelTab::kaomoji, "KaomojiPickerView"},
        {PanelTab::symbols, "SymbolsPickerView"}, {PanelTab::clipboard, "ClipboardHistoryView"},
    };
    for (const auto& [tab, typeName] : views) {
        harness.click(tabButton(tab));
        // The old view goes after its fade, later on a slow (sanitized) build.
        const QStringList expected{QString::fromLatin1(typeName)};
        EXPECT_TRUE(waitUntil([&] { return contentViews() == expected; }))
            << contentViews().join(QLatin1Char(' ')).toStdString();
        const QQuickItem* view = contentView(typeName);
        if (view->property("store").isValid()) {
            EXPECT_EQ(view->property("store").value<QObject*>(), &store) << typeName;
        }
    }
    // Back on the history tab: a new view, the same view model.
    EXPECT_NE(contentView("ClipboardHistoryView"), firstHistory);
    EXPECT_EQ(contentView("ClipboardHistoryView")->property("viewModel").value<QObject*>(), historyModel);
    EXPECT_EQ(harness.root()->property("historyViewModel").value<QObject*>(), historyModel);
}

TEST_F(MainPanelViewTest, EachOpeningReplaysTheEntranceFromTheHiddenState)
{
    QQuickItem* body = harness.item(QStringLiteral("panelBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->opacity(), 1);
    EXPECT_EQ(body->scale(), 1);

    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    EXPECT_EQ(body->opacity(), 0);
    EXPECT_DOUBLE_EQ(body->scale(), 0.92);
    EXPECT_DOUBLE_EQ(body->property("blur").toDouble(), 10);

    // Reopened while the entrance runs: back to the start.
    waitUntil([&] { return body->opacity() > 0.3; });
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    EXPECT_EQ(body->opacity(), 0);
    EXPECT_DOUBLE_EQ(body->scale(), 0.92);

    // The spring passes 1 a little and comes back; the fade is over long before it rests.
    double largest = 0;
    waitUntil([&] {
        largest = std::max(largest, body->scale());
        return largest > 1 && std::abs(body->scale() - 1) < 1e-9;
    }, std::chrono::seconds(3));
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(largest, 1.01);
    EXPECT_EQ(body->opacity(), 1);
    EXPECT_EQ(body->property("blur").toDouble(), 0);
}

TEST_F(MainPanelViewTest, ThePointingHandShowsOverTheButtonsOnly)
{
    harness.moveMouse(ViewHarness::sceneRect(tabButton(PanelTab::gif)).center());
    EXPECT_EQ(harness.window().cursor().shape(), Qt::PointingHandCursor);
    harness.moveMouse(ViewHarness::sceneRect(tabButton(PanelTab::gif)).topLeft() + QPointF(-1.5, 15)); // between two buttons
    EXPECT_EQ(harness.window().cursor().shape(), Qt::ArrowCursor);
    harness.moveMouse(ViewHarness::sceneRect(tabButton(PanelTab::image)).center());
    EXPECT_EQ(harness.window().cursor().shape(), Qt::PointingHandCursor);
    harness.moveMouse({210, 300});
    EXPECT_EQ(harness.window().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainPanelViewTest, AssistiveTechnologyReadsNamesHintsAndTheSelection)
{
    const auto check = [&](PanelTab selected) {
        for (const PanelTab tab : allPanelTabs) {
            SCOPED_TRACE(key(tab).toStdString());
            const AccessibleReading reading = readAccessible(tabButton(tab));
            ASSERT_TRUE(reading.exists);
            EXPECT_EQ(reading.role, QAccessible::Button);
            EXPECT_EQ(reading.name, label(tab) + QStringLiteral(" tab"));
            EXPECT_EQ(reading.description, tab == selected ? QStringLiteral("Currently selected tab")
                                                           : QStringLiteral("Double-tap to switch to ") + label(tab));
            EXPECT_EQ(bool(reading.state.selected), tab == selected);
        }
    };
    check(PanelTab::clipboard);
    EXPECT_EQ(readAccessible(tabButton(PanelTab::emoji)).name, QStringLiteral("Emoji tab"));
    EXPECT_EQ(readAccessible(tabButton(PanelTab::clipboard)).name, QStringLiteral("Pastrelo tab"));

    // The press action of assistive technology selects like a click.
    QAccessibleInterface* emoji = QAccessible::queryAccessibleInterface(tabButton(PanelTab::emoji));
    ASSERT_NE(emoji->actionInterface(), nullptr);
    emoji->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selectedTab(), QStringLiteral("emoji"));
    check(PanelTab::emoji);

    // The symbol inside is part of the button, not an element of its own.
    const QAccessibleInterface* button = QAccessible::queryAccessibleInterface(tabButton(PanelTab::gif));
    EXPECT_EQ(button->childCount(), 0);
}

} // namespace

namespace {

// In the panel window itself: the band's free area drags it, a button never does.
TEST(MainPanelWindow, TheBandDragsThePanelAndAButtonDoesNot)
{
    saveTheme(AppTheme::light);
    QQmlEngine engine;
    QmlModule::install(engine);
    ClipboardStore store;
    ClipboardPanel panel(&engine, kDefaultSize);
    ASSERT_TRUE(panel.loadRoot(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(&store)}}));
    panel.setPosition(100, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ViewHarness::settle(800);

    // The pointer moves on the screen; QtTest places it relative to where the window is now.
    const auto drag = [&](QPoint from, QPoint by) {
        const QPoint start = panel.position();
        const auto local = [&](QPoint onScreen) { return onScreen - panel.position(); };
        QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&panel, local(start + from + by * step / 4));
        QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, local(start + from + by));
        return panel.position() - start;
    };
    const QPoint gifCentre(61 + 43 * 2 + 20, 30);
    EXPECT_EQ(drag(gifCentre, {40, 30}), QPoint(0, 0));
    EXPECT_EQ(panel.rootObject()->property("selectedTabName").toString(), QStringLiteral("clipboard")); // released elsewhere
    EXPECT_EQ(drag({25, 30}, {40, 30}), QPoint(40, 30)); // the padding left of the track
    EXPECT_EQ(drag({61 + 43 * 2 - 2, 30}, {-20, 10}), QPoint(-20, 10)); // between two buttons
}

} // namespace

namespace {

// Key events carrying their text, as a keyboard layout with these letters sends them.
void typeInto(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Tab walks the strip and the search field, each stop drawn; whatever Tab or a click reached
// last, typing into the next opening lands in the shown tab's search field.
// However a tab is shown, by a real click on its button here, typing lands in its search field:
// the history's, the pictures', the GIFs' and each character picker's.
TEST_F(MainPanelViewTest, AClickOnATabGivesTheKeyboardToItsSearch)
{
    QQuickWindow& window = harness.window();
    const QString typed = QStringLiteral("\u0441\u0435\u0440\u0434\u0446\u0435 \u201cok\u201d");
    const std::vector<std::pair<PanelTab, const char*>> tabs = {
        {PanelTab::emoji, "EmojiPickerView"},   {PanelTab::kaomoji, "KaomojiPickerView"},
        {PanelTab::symbols, "SymbolsPickerView"}, {PanelTab::image, "ImagesView"},
        {PanelTab::gif, "GifPickerView"},       {PanelTab::clipboard, "ClipboardHistoryView"},
    };
    for (const auto& [tab, typeName] : tabs) {
        SCOPED_TRACE(typeName);
        harness.click(tabButton(tab));
        const QStringList expected{QString::fromLatin1(typeName)};
        ASSERT_TRUE(waitUntil([&] { return contentViews() == expected; }));
        typeInto(&window, typed);
        QQuickItem* focused = window.activeFocusItem();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(focused->inherits("QQuickTextInput")) << focused->metaObject()->className();
        bool inView = false;
        for (const QQuickItem* up = focused; up; up = up->parentItem())
            inView = inView || up == contentView(typeName);
        EXPECT_TRUE(inView);
        EXPECT_EQ(focused->property("text").toString(), typed);
    }
}

TEST_F(MainPanelViewTest, EveryOpeningTypesIntoTheSearchAndTabStopsAreDrawn)
{
    QQuickWindow& window = harness.window();
    QQuickItem* search = harness.item(QStringLiteral("searchInput"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(window.activeFocusItem(), search);

    // A full round of Tab: every stop shows it has the focus, and the round ends in the search.
    QStringList stops;
    for (int step = 0; step < 12 && (stops.isEmpty() || window.activeFocusItem() != search); ++step) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem* focused = window.activeFocusItem();
        ASSERT_NE(focused, nullptr);
        stops.append(focused->objectName());
        if (focused == search)
            continue;
        const QQuickItem* ring = findItem(focused, QStringLiteral("focusRing"));
        EXPECT_TRUE(ring && ring->isVisible()) << "no focus drawn on " << focused->objectName().toStdString();
    }
    EXPECT_EQ(stops.size(), 8) << stops.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(stops.first(), QStringLiteral("tab_favorites"));
    EXPECT_EQ(stops.last(), QStringLiteral("searchInput"));

    // Tab once, close, open: the typing goes to the search.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_NE(window.activeFocusItem(), search);
    harness.saveScreenshot(QStringLiteral("panel-tab-focus.png"));
    window.hide();
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    typeInto(&window, QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442 \u201ccaf\u00e9\u201d"));
    auto* history = harness.root()->property("historyViewModel").value<QObject*>();
    EXPECT_EQ(history->property("searchQuery").toString(), QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442 \u201ccaf\u00e9\u201d"));

    // A click on a tab leaves the keyboard in that tab's view, not on the strip.
    for (const PanelTab tab : {PanelTab::clipboard, PanelTab::emoji}) {
        SCOPED_TRACE(key(tab).toStdString());
        harness.click(tabButton(tab));
        ViewHarness::settle(400);
        QTest::keyClick(&window, Qt::Key_Tab);
        NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
        QQuickItem* focused = window.activeFocusItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->inherits("QQuickTextInput")) << focused->metaObject()->className();
        EXPECT_FALSE(focused->objectName().startsWith(QLatin1String("tab_")));
    }
}

} // namespace
