// The history tab drawn offscreen inside the panel: header, states, list sections and the
// batch bar in both appearances, what assistive technology reads, and a list that makes cards
// only for what it shows.
#include "HistoryPanelTestSupport.h"

#include "App/RootViews.h"
#include "Core/DesignSystem/Spring.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewState.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/ClipboardRepository.h"
#include "Repositories/SettingsRepository.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <functional>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// What a card shows of its item: "<id>-pinned:<bool>-fav:<bool>", from its pin and star.
QString shownItem(const QQuickItem* card)
{
    // A missing card gives a text that no real card gives, so a comparison fails readably instead
    // of crashing.
    if (!card)
        return QStringLiteral("<missing>");
    const QObject* row = qvariant_cast<QObject*>(card->property("rowModel"));
    // Reads the property by name; one that the row model does not have would read as false.
    const auto flag = [&](const char* name) { return row->property(name).toBool() ? QStringLiteral("true") : QStringLiteral("false"); };
    return card->property("itemId").toString() + QStringLiteral("-pinned:") + flag("isPinned") + QStringLiteral("-fav:")
        + flag("isFavorite");
}

// Saving alone changes no colours: the panel is told by the notification, which goes out after the
// save so that a reader finds the new theme.
void saveTheme(AppTheme theme)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.theme = theme;
    SettingsRepository::shared().save(settings);
    NotificationCenter::defaultCenter().post(Notifications::themeChanged);
}

// Tests put their items and settings in place first and then call load(), so the panel starts on a
// history that is already there. They act through model, the panel's view model, or through real
// mouse and key events on the window.
class HistoryViewTest : public HistoryPanelTest {
protected:
    void SetUp() override
    {
        HistoryPanelTest::SetUp();
        // These tests read the panel's own view model; the fixture's would only redo its work.
        vm.reset();
        saveTheme(AppTheme::light);
    }
    // The theme is kept in shared settings and would carry over into the next test.
    void TearDown() override { saveTheme(AppTheme::light); }

    void load() { loadPanel(900); }

    QString textOf(const char* name) const
    {
        const QQuickItem* found = harness.item(QString::fromUtf8(name));
        // Tells an item that is not there from one whose text is empty.
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }
    QQuickItem* card(int row) const { return harness.item(QStringLiteral("historyCard_%1").arg(row)); }
    QQuickItem* partOf(int row, const char* name) const
    {
        QQuickItem* found = card(row);
        // Searched within the one card, as every card has parts of the same names.
        return found ? findItem(found, QString::fromUtf8(name)) : nullptr;
    }
    void clickWith(QQuickItem* target, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_NE(target, nullptr);
        // The card's marks fade in, and take their places, while it is hovered.
        const QQuickItem* hovered = target;
        // Climbs from the target to the card that holds it. A target outside the list, such as a
        // header button, ends at the topmost item instead, and the first move then goes near that
        // item's corner.
        while (hovered->parentItem() && !hovered->objectName().startsWith(QLatin1String("historyCard_")))
            hovered = hovered->parentItem();
        harness.moveMouse(ViewHarness::sceneRect(hovered).topLeft() + QPointF(30, 10));
        ViewHarness::settle(200);
        // Measured after the hover has settled. A position taken earlier could be where the mark
        // was on its way from, and the click would miss it.
        const QPoint point = ViewHarness::sceneRect(target).center().toPoint();
        harness.moveMouse(point);
        QTest::mouseClick(&harness.window(), Qt::LeftButton, modifiers, point);
        ViewHarness::settle(350);
    }
};

} // namespace

TEST_F(HistoryViewTest, EmptyAndNoResultsStatesInLightAndDark)
{
    load();
    // The panel's view model is there once the load has worked; without it there is nothing to
    // drive.
    if (!model)
        return;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
        // Empties the field again in case the round before left a query in it.
        model->setSearchQuery(QString());
        ViewHarness::settle(100);
        EXPECT_TRUE(shows("emptyState"));
        EXPECT_FALSE(shows("historyList"));
        EXPECT_EQ(textOf("placeholderTitle"), QStringLiteral("No clipboard history"));
        EXPECT_EQ(textOf("placeholderMessage"), QStringLiteral("Copied text, URLs, and images\nwill appear here."));
        harness.saveScreenshot(dark ? QStringLiteral("history-empty-dark.png") : QStringLiteral("history-empty-light.png"));

        // The title is drawn in the appearance's primary text: dark on light, light on dark.
        const QRectF title = ViewHarness::sceneRect(harness.item(QStringLiteral("historyTitle")));
        EXPECT_GT(title.width(), 50);
        const QImage frame = harness.grab();
        // Starts at the far end of the scale, 0 when looking for the lightest pixel and 255 when
        // looking for the darkest, so that the first pixel replaces it.
        int extreme = dark ? 0 : 255;
        // Looks for the extreme in the title's rectangle, not an average, because most of its
        // pixels are background or the blended edges of letters.
        for (int x = int(title.left()); x < int(title.right()); ++x)
            for (int y = int(title.top()); y < int(title.bottom()); ++y) {
                const int lightness = frame.pixelColor(x, y).lightness();
                extreme = dark ? std::max(extreme, lightness) : std::min(extreme, lightness);
            }
        if (dark)
            EXPECT_GT(extreme, 200);
        else
            EXPECT_LT(extreme, 60);

        // One space counts as a query, so an empty history now says "No results", and the field
        // offers its clear button in place of the placeholder.
        model->setSearchQuery(QStringLiteral(" "));
        ViewHarness::settle(100);
        EXPECT_TRUE(shows("noResultsState"));
        EXPECT_EQ(textOf("placeholderTitle"), QStringLiteral("No results"));
        EXPECT_TRUE(shows("searchClearButton"));
        EXPECT_FALSE(shows("searchPlaceholder"));
        harness.saveScreenshot(dark ? QStringLiteral("history-noresults-dark.png")
                                    : QStringLiteral("history-noresults-light.png"));
        harness.click(harness.item(QStringLiteral("searchClearButton")));
        EXPECT_EQ(model->searchQuery(), QString());
        EXPECT_TRUE(shows("searchPlaceholder"));
    }
}

TEST_F(HistoryViewTest, AssistiveTechnologyReadsTheHeader)
{
    load();
    if (!model)
        return;
    // Reads what a screen reader would be given, which can be wrong while the drawn text is right.
    const AccessibleReading search = readAccessible(harness.item(QStringLiteral("searchInput")));
    EXPECT_EQ(search.role, QAccessible::EditableText);
    EXPECT_EQ(search.name, QStringLiteral("Search clipboard"));
    EXPECT_EQ(search.description, QStringLiteral("Type keywords to filter clipboard history"));

    const AccessibleReading select = readAccessible(harness.item(QStringLiteral("selectButton")));
    EXPECT_EQ(select.role, QAccessible::Button);
    EXPECT_EQ(select.name, QStringLiteral("Select multiple items"));
    EXPECT_EQ(select.description, QStringLiteral("Allows choosing multiple items to copy, delete, or paste"));
    const AccessibleReading clear = readAccessible(harness.item(QStringLiteral("clearAllButton")));
    EXPECT_EQ(clear.name, QStringLiteral("Clear all clipboard history"));
    EXPECT_EQ(clear.description, QStringLiteral("Permanently deletes unpinned clipboard items"));

    // The clear button belongs to a field with text in it, so a query is set before its name is
    // read.
    model->setSearchQuery(QStringLiteral("x"));
    ViewHarness::settle(50);
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("searchClearButton"))).name, QStringLiteral("Clear search text"));

    harness.click(harness.item(QStringLiteral("selectButton")));
    // Time for the bar to come in. Nothing is selected yet, so its names carry a count of 0.
    ViewHarness::settle(400);
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("selectButton"))).name, QStringLiteral("Done, exit selection mode"));
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("batchCountChip"))).name, QStringLiteral("0 items selected"));
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("batchPaste"))).name, QStringLiteral("Paste 0 selected items"));
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("batchDone"))).description,
              QStringLiteral("Clears current selection and closes action bar"));
}

TEST_F(HistoryViewTest, SectionsCardsAndTheBatchBarInLightAndDark)
{
    history({QStringLiteral("newest text"), QStringLiteral("https://example.org/page"), QStringLiteral("pinned note"),
             QStringLiteral("oldest text")});
    // Pinned before the panel loads, so the third item of the history is the first card drawn.
    store->togglePin(id("pinned note"));
    load();
    if (!model)
        return;
    EXPECT_TRUE(shows("historyList"));
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_TRUE(shows("sectionRecent"));
    const QQuickItem* first = harness.item(QStringLiteral("historyCard_0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shownItem(first), uuidString(id("pinned note")) + QStringLiteral("-pinned:true-fav:false"));
    const QString firstId = first->property("itemId").toString();
    // The id is given in the 36-character form with hyphens and without braces, in capitals, and
    // uuidString() has to give the same for the comparisons to hold.
    EXPECT_EQ(firstId.size(), 36);
    EXPECT_EQ(firstId, firstId.toUpper());
    // Compared by where they are drawn: the Pinned caption, then the card, then the Recent
    // caption.
    EXPECT_LT(ViewHarness::sceneRect(harness.item(QStringLiteral("sectionPinned"))).top(),
              ViewHarness::sceneRect(first).top());
    EXPECT_LT(ViewHarness::sceneRect(first).bottom(),
              ViewHarness::sceneRect(harness.item(QStringLiteral("sectionRecent"))).top());
    EXPECT_FALSE(shows("batchBar"));

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
        ViewHarness::settle(100);
        harness.saveScreenshot(dark ? QStringLiteral("history-list-dark.png") : QStringLiteral("history-list-light.png"));
    }

    // A search gives the cards other items in place: the pinned section leaves with its only
    // card and comes back with it.
    const auto firstCard = [&] { return shownItem(harness.item(QStringLiteral("historyCard_0"))); };
    // "text" is in the newest and the oldest item but not in the pinned note, so the only pinned
    // card drops out.
    model->setSearchQuery(QStringLiteral("text"));
    ViewHarness::settle(400);
    EXPECT_FALSE(shows("sectionPinned"));
    EXPECT_EQ(firstCard(), uuidString(id("newest text")) + QStringLiteral("-pinned:false-fav:false"));
    model->setSearchQuery(QString());
    ViewHarness::settle(400);
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_TRUE(shows("sectionRecent"));
    EXPECT_EQ(firstCard(), uuidString(id("pinned note")) + QStringLiteral("-pinned:true-fav:false"));

    model->toggleSelection(id("newest text"));
    model->toggleSelection(id("oldest text"));
    ViewHarness::settle(600);
    EXPECT_TRUE(shows("batchBar"));
    EXPECT_EQ(textOf("batchCountText"), QStringLiteral("2"));
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("batchCopy"))).name, QStringLiteral("Copy 2 selected items"));
    const QRectF bar = ViewHarness::sceneRect(harness.item(QStringLiteral("batchBar")));
    // The panel is 420 wide and 560 high; the bar keeps 10 from the bottom and 12 from either
    // side.
    EXPECT_EQ(bar.bottom(), 560 - 10);
    EXPECT_EQ(bar.left(), 12);
    EXPECT_EQ(bar.right(), 420 - 12);
    harness.saveScreenshot(QStringLiteral("history-batchbar-dark.png"));
    saveTheme(AppTheme::light);
    ViewHarness::settle(100);
    harness.saveScreenshot(QStringLiteral("history-batchbar-light.png"));

    // Done removes the bar; the header's Clear all keeps the pinned card.
    harness.click(harness.item(QStringLiteral("batchDone")));
    ViewHarness::settle(600);
    EXPECT_FALSE(shows("batchBar"));
    // Three of the four items are unpinned and go. The Recent caption goes with them, and the
    // pinned note keeps its own.
    harness.click(harness.item(QStringLiteral("clearAllButton")));
    ViewHarness::settle(600);
    EXPECT_EQ(store->count(), 1);
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_FALSE(shows("sectionRecent"));
}

TEST_F(HistoryViewTest, TheListMakesCardsOnlyForWhatItShows)
{
    // Written in one transaction and read back as at a start: two thousand adds, each written on
    // its own, took most of this test's time on the sanitized build.
    QList<ClipboardItem> items;
    for (int n = 0; n < 2000; ++n) {
        now = now.addSecs(1);
        const QString text = QStringLiteral("item %1").arg(n);
        items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt, std::nullopt,
                                   QStringLiteral("Editor"), std::nullopt, false, false, false, ContentHasher::hash(text)));
    }
    ClipboardRepository(manager.db()).insertAll(items);
    store->reloadFromDatabase();
    ASSERT_EQ(store->count(), 2000);
    load();
    if (!model)
        return;
    auto* list = qobject_cast<QQuickItem*>(harness.item(QStringLiteral("historyList")));
    ASSERT_NE(list, nullptr);
    // The list parents the cards it has made to its content item, so counting the children there
    // counts the cards that exist.
    auto* contentItem = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    ASSERT_NE(contentItem, nullptr);
    // A bound well above what fits in the panel and far below 2000. The list's count, checked
    // next, still has to cover the whole history.
    EXPECT_LT(contentItem->childItems().size(), 40);
    EXPECT_EQ(list->property("count").toInt(), 2000);
    EXPECT_FALSE(shows("sectionRecent")) << "no caption without pinned cards";
    EXPECT_FALSE(shows("sectionPinned"));
}

// Typing narrows the list while its cards are still fading: every card drawn afterwards is a
// match, shown once.
TEST_F(HistoryViewTest, TypingLeavesOnlyTheMatchesCards)
{
    history({QStringLiteral("charlie one"), QStringLiteral("bravo two"), QStringLiteral("alpha one")});
    load();
    if (!model)
        return;
    auto* list = qobject_cast<QQuickItem*>(harness.item(QStringLiteral("historyList")));
    ASSERT_NE(list, nullptr);
    // Collects the texts of the cards that can be seen: one that has faded to 0 or is hidden does
    // not count. A text drawn on two cards appears twice in the result and fails the comparison.
    // Sorting takes out the order of the children, which need not be that of the rows.
    const auto drawnTexts = [&] {
        QStringList texts;
        const auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        for (const QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("historyCard_")) && child->isVisible() && child->opacity() > 0)
                texts.append(ids.key(QUuid::fromString(child->property("itemId").toString())));
        }
        texts.sort();
        return texts;
    };
    // "o" matches all three items and "on" drops "bravo two". The 40 ms between the steps are
    // shorter than the 0.2 s a removal takes, so the next query meets cards that are still moving.
    for (const char* query : {"o", "on", "one"}) {
        model->setSearchQuery(QString::fromUtf8(query));
        ViewHarness::settle(40);
    }
    ViewHarness::settle(600);
    EXPECT_EQ(drawnTexts(), (QStringList{QStringLiteral("alpha one"), QStringLiteral("charlie one")}));
    model->setSearchQuery(QString());
    ViewHarness::settle(600);
    // The cards that left have to come back visible and not stay at the opacity they faded to.
    EXPECT_EQ(drawnTexts().size(), 3);
}

// A revealed secret is masked again once its item is pinned or starred: the list shows the
// item on another card, even where it reuses the same delegate.
TEST_F(HistoryViewTest, APinOrAStarMasksARevealedSecretAgain)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.sensitiveContentDetection = true;
    settings.sensitiveContentAction = SensitiveContentAction::hide;
    // A reveal would otherwise ask for authentication first, and the steps below could not show
    // the secret by themselves.
    settings.requireAuthForSensitiveContent = false;
    SettingsRepository::shared().save(settings);
    const QString secret = QStringLiteral("password: Tr0ub4dor&3xyz");
    history({QStringLiteral("newer note")});
    // Goes back in time so that the secret is older than the note. It is listed below the note,
    // and a pin has to move it to the top.
    now = now.addSecs(-10);
    const ClipboardItem sensitive(QUuid::createUuid(), ClipboardType::text, now, now, secret, std::nullopt, std::nullopt,
                                  QStringLiteral("Editor"), std::nullopt, false, false, true, ContentHasher::hash(secret));
    // Added past the fixture's helper, so it is found by the item's own id and not by its text.
    store->add(sensitive);
    load();
    if (!model)
        return;
    auto* list = qobject_cast<QQuickItem*>(harness.item(QStringLiteral("historyList")));
    ASSERT_NE(list, nullptr);
    // The card drawn for the secret, and what it shows.
    const auto secretCard = [&] { return cardOf(sensitive.id); };
    const auto shownText = [&] {
        QQuickItem* card = secretCard();
        QQuickItem* text = card ? findItem(card, QStringLiteral("previewText")) : nullptr;
        return text ? text->property("text").toString() : QStringLiteral("<no card>");
    };
    // 24 bullets, and the secret is 24 characters long.
    const QString masked(24, QChar(0x2022));

    struct Step {
        const char* name;
        std::function<void()> change;
        const char* identity;
    };
    // Each step builds on the one before: pinned, then pinned and starred, then starred alone. The
    // identity is what shownItem() gives after the id.
    const Step steps[] = {
        {"pinned", [&] { model->togglePin(uuidString(sensitive.id)); }, "-pinned:true-fav:false"},
        {"starred", [&] { model->toggleFavorite(uuidString(sensitive.id)); }, "-pinned:true-fav:true"},
        {"unpinned", [&] { model->togglePin(uuidString(sensitive.id)); }, "-pinned:false-fav:true"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The item has to be masked again before each reveal, or the reveal would have nothing to
        // show.
        ASSERT_EQ(shownText(), masked);
        QObject* rowModel = qvariant_cast<QObject*>(secretCard()->property("rowModel"));
        // Called by name through the meta-object, as the test has the row model just as a QObject.
        ASSERT_TRUE(QMetaObject::invokeMethod(rowModel, "toggleReveal"));
        // The secret has to be seen in the clear first; otherwise the mask expected after the
        // change could simply be the one that was there all along.
        ASSERT_TRUE(waitUntil([&] { return shownText() == secret; }));
        step.change();
        ViewHarness::settle(600);
        ASSERT_NE(secretCard(), nullptr);
        // Proves that the pin or star did reach the card, so the mask is checked on the card's new
        // state.
        EXPECT_EQ(shownItem(secretCard()), uuidString(sensitive.id) + QString::fromUtf8(step.identity));
        EXPECT_EQ(shownText(), masked);
    }
}

// Entered by the Select button, the bar has nothing selected yet; a click then selects a card,
// and Return pastes it as the bar's Paste does.
TEST_F(HistoryViewTest, ReturnPastesWhatWasSelectedAfterTheSelectButton)
{
    history({QStringLiteral("first note"), QStringLiteral("second note")});
    // Held in a named variable so that it lasts to the end of the test, through each key press
    // that may paste.
    const SharedPasteSeams seams(*paste.service);
    load();
    if (!model)
        return;
    clickWith(harness.item(QStringLiteral("selectButton")));
    ASSERT_TRUE(model->isSelectionMode());
    // The mode is on and the count is 0, so the key has to reach the window and do nothing.
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    EXPECT_EQ(pasteboardText(), QString()) << "nothing selected, nothing pasted";

    // Row 1 is the second note. In selection mode a click on a card selects it, where it would
    // paste otherwise.
    clickWith(partOf(1, "content"));
    ASSERT_EQ(model->selectedCount(), 1);
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    EXPECT_EQ(pasteboardText(), QStringLiteral("second note"));
    // The paste ends selection mode by itself, without a click on Done.
    EXPECT_FALSE(model->isSelectionMode());
}

// A pin from the card's own mark makes the captions and the divider come, and the unpin of the
// only pinned card takes them away, without any other change of the history.
TEST_F(HistoryViewTest, PinningFromTheCardBringsAndTakesTheCaptions)
{
    history({QStringLiteral("newest note"), QStringLiteral("a link https://example.org"), QStringLiteral("older note")});
    load();
    if (!model)
        return;
    EXPECT_FALSE(shows("sectionPinned"));
    EXPECT_FALSE(shows("sectionRecent"));

    // Row 2 is the oldest item, so its card has to travel from the bottom to the top of the list.
    clickWith(partOf(2, "pinMark"));
    ViewHarness::settle(300);
    // Checked in the store first, to tell a click that missed the mark from captions that did not
    // follow the pin.
    ASSERT_TRUE(store->item(id("older note"))->isPinned);
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_TRUE(shows("sectionRecent"));
    // The pinned note is in row 0 now, and row 1 is the first card under the Recent caption. The 1
    // added below allows for rounding where a caption and a card touch.
    const QRectF pinnedCard = ViewHarness::sceneRect(card(0));
    const QRectF recentCaption = ViewHarness::sceneRect(harness.item(QStringLiteral("sectionRecent")));
    EXPECT_LT(ViewHarness::sceneRect(harness.item(QStringLiteral("sectionPinned"))).bottom(), pinnedCard.top() + 1);
    EXPECT_LT(pinnedCard.bottom(), recentCaption.top());
    EXPECT_LT(recentCaption.bottom(), ViewHarness::sceneRect(card(1)).top() + 1);
    // Moved off the list so that the screenshots show no hovered card.
    harness.moveMouse({5, 5});
    ViewHarness::settle(300);
    for (const bool dark : {false, true}) {
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
        ViewHarness::settle(100);
        harness.saveScreenshot(dark ? QStringLiteral("history-pinned-recent-dark.png")
                                    : QStringLiteral("history-pinned-recent-light.png"));
    }

    // The note is unpinned from its new place, row 0. It is the only pinned one, so both captions
    // go.
    clickWith(partOf(0, "pinMark"));
    ViewHarness::settle(300);
    ASSERT_FALSE(store->item(id("older note"))->isPinned);
    EXPECT_FALSE(shows("sectionPinned"));
    EXPECT_FALSE(shows("sectionRecent"));
}

// Whatever a click in the list does besides, it closes the action row open on another card.
TEST_F(HistoryViewTest, AnyClickInTheListClosesAnotherCardsActionRow)
{
    history({QStringLiteral("alpha note"), QStringLiteral("bravo note"), QStringLiteral("charlie note")});
    const SharedPasteSeams seams(*paste.service);
    load();
    if (!model)
        return;
    struct Case {
        const char* name;
        bool selectionMode;
        std::function<void()> click;
        const char* selected; // what the click selected besides, "" for nothing
    };
    // Alpha is row 0 and has the open action row; each click goes to charlie in row 2. Only the
    // click on the pin mark selects nothing.
    const Case cases[] = {
        {"Ctrl-click", false, [&] { clickWith(partOf(2, "content"), Qt::ControlModifier); }, "charlie note"},
        {"Shift-click", false, [&] { clickWith(partOf(2, "content"), Qt::ShiftModifier); }, "charlie note"},
        {"the pin mark", false, [&] { clickWith(partOf(2, "pinMark")); }, ""},
        {"a click in selection mode", true, [&] { clickWith(partOf(2, "content")); }, "charlie note"},
        {"the checkbox", true, [&] { clickWith(partOf(2, "checkbox")); }, "charlie note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one panel, so a selection left by the last one is dropped before the
        // mode and the row are set up again.
        model->clearSelection();
        // The pin mark's case leaves charlie pinned, which would put it in row 0 and alpha in row
        // 1. The rows named in the cases hold once it is unpinned.
        if (store->item(id("charlie note"))->isPinned)
            store->togglePin(id("charlie note"));
        ViewHarness::settle(300);
        if (c.selectionMode)
            clickWith(harness.item(QStringLiteral("selectButton")));
        clickWith(partOf(0, "optionsButton"));
        // Without an open row the check after the click would pass for no reason.
        ASSERT_EQ(model->activeActionItemId(), std::optional(id("alpha note")));
        c.click();
        EXPECT_EQ(model->activeActionItemId(), std::nullopt);
        // The first character is the terminating zero for "", which stands for an empty selection.
        EXPECT_EQ(names(model->selectedItemIds()), c.selected[0] ? QStringList{QString::fromUtf8(c.selected)} : QStringList());
        EXPECT_EQ(pasteboardText(), QString()) << "none of these pastes";
    }
}

// Tooltips are the design system's own card, light or dark with the panel, not the style's
// yellow box.
TEST_F(HistoryViewTest, TooltipsFollowThePanelsAppearance)
{
    history({QStringLiteral("a note")});
    load();
    if (!model)
        return;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
        // Leaves the button first, so that the second round is a new hover and brings up a new
        // tooltip in the new theme.
        harness.moveMouse({5, 300});
        ViewHarness::settle(100);
        harness.moveMouse(ViewHarness::sceneRect(harness.item(QStringLiteral("clearAllButton"))).center());
        QQuickItem* tip = nullptr;
        // Waits until the tooltip is almost fully opaque. During its fade the pixel read below
        // would be a mix with what lies behind it.
        ASSERT_TRUE(waitUntil([&] {
            // Searched from the window's root item, since a popup is not drawn inside the item it
            // belongs to.
            tip = findItem(harness.window().contentItem(), QStringLiteral("designToolTipBackground"));
            return tip && tip->isVisible() && tip->opacity() > 0.99;
        }));
        ViewHarness::settle(50);
        const QQuickItem* text = findItem(harness.window().contentItem(), QStringLiteral("designToolTipText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("text").toString(), QStringLiteral("Clear clipboard history"));
        const QRectF box = ViewHarness::sceneRect(tip);
        EXPECT_LT(box.bottom(), ViewHarness::sceneRect(harness.item(QStringLiteral("clearAllButton"))).top() + 1)
            << "above its button";
        // The button is near the panel's edge and the tooltip is wider than it, so it has to be
        // kept within the 420 of the panel's width.
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), 420);
        // Taken 3 inside the left edge at half height, in the margin before the text begins.
        const QColor fill = harness.pixel(QPointF(box.left() + 3, box.center().y()));
        if (dark)
            EXPECT_LT(fill.lightness(), 70) << describe(fill).toStdString();
        else
            EXPECT_GT(fill.lightness(), 235) << describe(fill).toStdString();
        // Yellow has much red and little blue, while a grey has about the same of both.
        EXPECT_LT(std::abs(fill.red() - fill.blue()), 8) << "grey, not yellow: " << describe(fill).toStdString();
        const QColor ink = text->property("color").value<QColor>();
        // Light ink in the dark theme and dark ink in the light one, the reverse of the fill.
        EXPECT_EQ(ink.lightness() > 128, dark);
        harness.saveScreenshot(dark ? QStringLiteral("tooltip-dark.png") : QStringLiteral("tooltip-light.png"));
    }
}

// Each change animates what it shows over its own timing: a selection step the checkboxes and
// their marks in 0.15 s, the action row its spring, a removal the cards that close the gap in
// 0.2 s, the top card's too. A pin brings no timing of its own: the list moves the card as it
// moves any card.
TEST_F(HistoryViewTest, EachChangeRunsItsTiming)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    load();
    if (!model)
        return;
    // Finds the card by its item, as the row of an item changes while the steps delete and pin.
    const auto partOfCard = [&](const char* item, const char* part) -> QQuickItem* {
        QQuickItem* found = cardOf(id(item));
        return found ? findItem(found, QString::fromUtf8(part)) : nullptr;
    };
    // Gives back a getter and not a value, so that the property can be read again and again during
    // the animation. It copies what it needs, because it is called after this call has returned. A
    // card that is gone reads as an invalid value.
    const auto property = [&](const char* item, const char* part, const char* name) {
        return [=] {
            const QQuickItem* found = partOfCard(item, part);
            return found ? found->property(name) : QVariant();
        };
    };
    // Where the cards of these items stand.
    const auto rows = [&](std::initializer_list<const char*> items) {
        // The names are copied into a vector because the array behind an initializer list lasts no
        // longer than the call it is written in.
        return [=, this, names = std::vector<const char*>(items)] {
            QVariantList ys;
            for (const char* item : names) {
                // A card that does not exist keeps its place in the list as an invalid value, so
                // the other positions are still compared with their own.
                const QQuickItem* found = cardOf(id(item));
                ys.append(found ? QVariant(ViewHarness::sceneRect(found).top()) : QVariant());
            }
            return QVariant(ys);
        };
    };
    // Durations come from the view model's constants and the spring's own settling time, so a
    // change of those moves the expectation with it.
    const int quick = ClipboardHistoryViewModel::quickDurationMs;
    const int removal = ClipboardHistoryViewModel::removalDurationMs;
    const int rowSpring = Spring::settlingMilliseconds(0.3, 0.7);

    // The steps run in order on one history of a, b, c and d. After "delete b" there are a, c and
    // d. "select c" then leaves c as the selection, so "delete the selected" leaves a and d for
    // the pin. Pinning d sends a down and unpinning brings it back up, which is why a's position
    // is watched. Leaving out or moving a step changes what the later ones find.
    expectTimings(harness.window(), {
        {"select a: every card's checkbox comes", [&] { model->toggleSelection(id("a")); }, property("d", "checkbox", "opacity"), quick},
        {"range to c", [&] { model->selectRange(id("c")); }, property("c", "checkGlyph", "color"), quick},
        {"select all", [&] { model->selectAll(); }, property("d", "checkGlyph", "color"), quick},
        {"select all again: none", [&] { model->selectAll(); }, property("d", "checkGlyph", "color"), quick},
        {"open b's row", [&] { model->toggleActionItem(id("b")); }, property("b", "actionRow", "width"), rowSpring},
        {"close it", [&] { model->closeActionItem(); }, property("b", "actionRow", "width"), rowSpring},
        {"delete b", [&] { model->deleteItem(id("b")); }, rows({"c", "d"}), removal},
        {"select c", [&] { model->toggleSelection(id("c")); }, property("c", "checkGlyph", "color"), quick},
        {"delete the selected", [&] { model->deleteSelected(); }, rows({"d"}), removal},
        {"pin d", [&] { model->togglePin(id("d")); }, rows({"a"}), removal},
        {"unpin d", [&] { model->togglePin(id("d")); }, rows({"a"}), removal},
        // With the sections always on (switching them crashed the list), the card below a
        // removed top card takes its place at once: the list moves the empty caption with it.
        {"delete a, the top card", [&] { model->deleteItem(id("a")); }, rows({"d"}), 0},
    });
}

namespace {

// Texts people copy: curly quotes, Cyrillic, CJK, Arabic and emoji, long and short.
const QStringList kLongAndShortTexts = {
    QStringLiteral("ok"),
    QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u042d\u0442\u043e \u0434\u043b\u0438"
                   "\u043d\u043d\u044b\u0439 \u0442\u0435\u043a\u0441\u0442 \u043d\u0430 \u0434\u0432\u0435 "
                   "\u0441\u0442\u0440\u043e\u043a\u0438 \u043a\u0430\u0440\u0442\u043e\u0447\u043a\u0438"),
    QStringLiteral("\u6e2c\u8a66 \U0001F600 \u0645\u0631\u062d\u0628\u0627"),
    QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060c \u0647\u0630\u0627 "
                   "\u0646\u0635 \u0637\u0648\u064a\u0644 \u064a\u0645\u062a\u062f \u0639\u0644\u0649 \u0623\u0643\u062b\u0631 "
                   "\u0645\u0646 \u0633\u0637\u0631 \u0648\u0627\u062d\u062f \u0641\u064a \u0627\u0644\u0628\u0637\u0627\u0642\u0629 "
                   "\u0648\u0623\u0643\u062b\u0631 \u0645\u0646 \u0630\u0644\u0643 \u0628\u0643\u062b\u064a\u0631"),
    QStringLiteral("hi \U0001F44D\U0001F3FD"),
    QStringLiteral("\u201cA long quotation\u201d that wraps over more lines than a card shows, with words and words "
                   "and more words until the line limit cuts it off somewhere near the end of the fourth line"),
};

// Stored but not announced: an open panel keeps its density until the next windowWillOpen, so the
// tests below post that after saving.
void saveStyle(InterfaceStyle style)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.interfaceStyle = style;
    SettingsRepository::shared().save(settings);
}

} // namespace

// Every card drawn is as tall as what it shows, and the next one starts below it, whether its
// item arrived while the panel was hidden or shown, under a search, or the density changed.
TEST_F(HistoryViewTest, EachCardIsAsTallAsItsTextAndNoneOverlaps)
{
    // Set before the panel loads, as the first check needs a known density and another test may
    // have left a different one.
    saveStyle(InterfaceStyle::comfortable);
    history({QStringLiteral("first copy")});
    load();
    if (!model)
        return;
    // Measures every visible card among the first 20 rows and compares it with what it holds. It
    // is called after each way in which cards come about, with the least number of cards that have
    // to be there, so that an empty list cannot pass.
    const auto expectCardsFit = [&](const char* when, int expectedCards) {
        SCOPED_TRACE(when);
        QQuickItem* list = harness.item(QStringLiteral("historyList"));
        const qreal spacing = list->property("spacing").toReal();
        std::vector<QQuickItem*> cards;
        for (int row = 0; row < 20; ++row) {
            // The list makes cards just for what it shows, so rows further down have none and are
            // skipped.
            if (QQuickItem* found = card(row); found && found->isVisible())
                cards.push_back(found);
        }
        ASSERT_GE(int(cards.size()), expectedCards);
        for (size_t i = 0; i < cards.size(); ++i) {
            QQuickItem* row = cards[i];
            SCOPED_TRACE(row->objectName().toStdString());
            const QQuickItem* block = findItem(row, QStringLiteral("card"));
            const QQuickItem* text = findItem(row, QStringLiteral("previewText"));
            const QQuickItem* trailing = findItem(row, QStringLiteral("trailing"));
            // The names are looked up in the card; if one is missing the rest has nothing to
            // measure.
            ASSERT_TRUE(block && text && trailing);
            const QObject* rowModel = qvariant_cast<QObject*>(row->property("rowModel"));
            // Asked of the row model since it depends on the density, which changes in the last
            // part.
            const qreal padding = rowModel->property("contentVerticalPadding").toReal();
            // The text's lines and the padding below them stay inside the card...
            const QRectF blockRect = ViewHarness::sceneRect(block);
            // Uses the height of the laid-out text and not of its item: an item squeezed into a
            // card that is too small would hide the overflow.
            const qreal textBottom = text->mapToScene(QPointF(0, text->property("contentHeight").toReal())).y();
            EXPECT_LE(textBottom + padding, blockRect.bottom() + 0.5);
            // ...and the card is no taller than its text or its marks need.
            const qreal textNeed = textBottom - blockRect.top() + padding;
            // The tallest of three: the least height of 70, the text with its padding, and the
            // marks on the right. A text needing 52 beside marks needing 40 gives 70; a text
            // needing 96 gives 96.
            const qreal need = std::max({70.0, textNeed, trailing->implicitHeight()});
            EXPECT_NEAR(row->height(), need, 0.5);
            if (i + 1 < cards.size()) {
                // Holds for both errors, an overlap and a gap left by a card that was measured for
                // another text. No item is pinned here, so no caption stands between two cards.
                EXPECT_NEAR(cards[i + 1]->y(), row->y() + row->height() + spacing, 0.5) << "the next card";
            }
        }
    };
    expectCardsFit("at the start", 1);

    // Copies made while the panel is hidden, seen at the next opening.
    harness.window().hide();
    for (const QString& text : kLongAndShortTexts)
        addText(text);
    // Lets the list deal with the new rows while the window is still hidden, which is the case
    // under test.
    QTest::qWait(300);
    // Posted before the window is shown, so that the panel has reset itself by the time it is
    // first drawn.
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    harness.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window()));
    ViewHarness::settle(700);
    // Seven items are stored by now, the first copy and the six texts; at least six cards have to
    // be there.
    expectCardsFit("copied while hidden", 6);
    for (const bool dark : {false, true}) {
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
        ViewHarness::settle(100);
        harness.saveScreenshot(dark ? QStringLiteral("history-long-short-dark.png") : QStringLiteral("history-long-short-light.png"));
    }
    saveTheme(AppTheme::light);

    // Copies made while it shows, and while a search is on.
    addText(QStringLiteral("a second \u2018short\u2019 one"));
    ViewHarness::settle(700);
    expectCardsFit("copied while shown", 6);
    // A Latin "o" is in "first copy", "ok", the long quotation and the second short text, which
    // makes four.
    model->setSearchQuery(QStringLiteral("o"));
    ViewHarness::settle(300);
    harness.window().hide();
    // Matches the query too and brings the number to five. It arrives hidden and filtered, and the
    // window is then shown without a windowWillOpen.
    addText(QStringLiteral("one more \u201clong\u201d text to search for, long enough to take three lines of the card at least, "
                           "and then some more words"));
    QTest::qWait(300);
    harness.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window()));
    ViewHarness::settle(700);
    expectCardsFit("copied under a search", 5);

    // Another density, read at the next opening.
    model->setSearchQuery(QString());
    ViewHarness::settle(300);
    // Saved while the panel still has the old density. The notification further down makes it read
    // the new one, and cards already made have to take new heights.
    saveStyle(InterfaceStyle::compact);
    harness.window().hide();
    addText(QStringLiteral("compact \u00e9t\u00e9"));
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    harness.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window()));
    ViewHarness::settle(700);
    expectCardsFit("compact", 6);
    // TearDown() restores the theme but not the density, so this test puts it back itself.
    saveStyle(InterfaceStyle::comfortable);
}
