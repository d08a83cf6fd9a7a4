// The history tab drawn offscreen inside the panel: header, states, list sections and the
// batch bar in both appearances, what assistive technology reads, and a list that makes cards
// only for what it shows.
#include "HistoryTestSupport.h"

#include "App/RootViews.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewState.h"
#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

void saveTheme(AppTheme theme)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.theme = theme;
    SettingsRepository::shared().save(settings);
    NotificationCenter::defaultCenter().post(Notifications::themeChanged);
}

class HistoryViewTest : public HistoryTest {
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        saveTheme(AppTheme::light);
    }
    void TearDown() override { saveTheme(AppTheme::light); }

    void load()
    {
        ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
        ViewHarness::settle(900);
        model = qvariant_cast<ClipboardHistoryViewModel*>(harness.root()->property("historyViewModel"));
        ASSERT_NE(model, nullptr);
    }
    bool shows(const char* name) const
    {
        const QQuickItem* found = harness.item(QString::fromUtf8(name));
        return found && found->isVisible() && found->opacity() > 0.5;
    }
    QString textOf(const char* name) const
    {
        const QQuickItem* found = harness.item(QString::fromUtf8(name));
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }

    mutable ViewHarness harness{QSize(420, 560)};
    ClipboardHistoryViewModel* model = nullptr;
};

} // namespace

TEST_F(HistoryViewTest, EmptyAndNoResultsStatesInLightAndDark)
{
    load();
    if (!model)
        return;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        saveTheme(dark ? AppTheme::dark : AppTheme::light);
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
        int extreme = dark ? 0 : 255;
        for (int x = int(title.left()); x < int(title.right()); ++x)
            for (int y = int(title.top()); y < int(title.bottom()); ++y) {
                const int lightness = frame.pixelColor(x, y).lightness();
                extreme = dark ? std::max(extreme, lightness) : std::min(extreme, lightness);
            }
        if (dark)
            EXPECT_GT(extreme, 200);
        else
            EXPECT_LT(extreme, 60);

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

    model->setSearchQuery(QStringLiteral("x"));
    ViewHarness::settle(50);
    EXPECT_EQ(readAccessible(harness.item(QStringLiteral("searchClearButton"))).name, QStringLiteral("Clear search text"));

    harness.click(harness.item(QStringLiteral("selectButton")));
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
    store->togglePin(id("pinned note"));
    load();
    if (!model)
        return;
    EXPECT_TRUE(shows("historyList"));
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_TRUE(shows("sectionRecent"));
    const QQuickItem* first = harness.item(QStringLiteral("historyCard_0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->property("cardIdentity").toString(),
              uuidString(id("pinned note")) + QStringLiteral("-pinned:true-fav:false"));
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
    const auto firstCard = [&] {
        const QQuickItem* card = harness.item(QStringLiteral("historyCard_0"));
        return card ? card->property("cardIdentity").toString() : QStringLiteral("<missing>");
    };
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
    harness.click(harness.item(QStringLiteral("clearAllButton")));
    ViewHarness::settle(600);
    EXPECT_EQ(store->count(), 1);
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_FALSE(shows("sectionRecent"));
}

TEST_F(HistoryViewTest, TheListMakesCardsOnlyForWhatItShows)
{
    QStringList texts;
    for (int n = 0; n < 2000; ++n)
        texts.append(QStringLiteral("item %1").arg(n));
    history(texts);
    load();
    if (!model)
        return;
    auto* list = qobject_cast<QQuickItem*>(harness.item(QStringLiteral("historyList")));
    ASSERT_NE(list, nullptr);
    auto* contentItem = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    ASSERT_NE(contentItem, nullptr);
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
    const auto drawnTexts = [&] {
        QStringList texts;
        const auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        for (const QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("historyCard_")) && child->isVisible() && child->opacity() > 0)
                texts.append(ids.key(QUuid::fromString(child->property("cardIdentity").toString().left(36))));
        }
        texts.sort();
        return texts;
    };
    for (const char* query : {"o", "on", "one"}) {
        model->setSearchQuery(QString::fromUtf8(query));
        ViewHarness::settle(40);
    }
    ViewHarness::settle(600);
    EXPECT_EQ(drawnTexts(), (QStringList{QStringLiteral("alpha one"), QStringLiteral("charlie one")}));
    model->setSearchQuery(QString());
    ViewHarness::settle(600);
    EXPECT_EQ(drawnTexts().size(), 3);
}

// A revealed secret is masked again once its item is pinned or starred: the list shows the
// item on another card, even where it reuses the same delegate.
TEST_F(HistoryViewTest, APinOrAStarMasksARevealedSecretAgain)
{
    AppSettings settings = SettingsRepository::shared().load();
    settings.sensitiveContentDetection = true;
    settings.sensitiveContentAction = SensitiveContentAction::hide;
    settings.requireAuthForSensitiveContent = false;
    SettingsRepository::shared().save(settings);
    const QString secret = QStringLiteral("password: Tr0ub4dor&3xyz");
    history({QStringLiteral("newer note")});
    now = now.addSecs(-10);
    const ClipboardItem sensitive(QUuid::createUuid(), ClipboardType::text, now, now, secret, std::nullopt, std::nullopt,
                                  QStringLiteral("Editor"), std::nullopt, false, false, true, ContentHasher::hash(secret));
    store->add(sensitive);
    load();
    if (!model)
        return;
    auto* list = qobject_cast<QQuickItem*>(harness.item(QStringLiteral("historyList")));
    ASSERT_NE(list, nullptr);
    // The card drawn for the secret, and what it shows.
    const auto secretCard = [&]() -> QQuickItem* {
        const auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("historyCard_")) && child->isVisible()
                && child->property("cardIdentity").toString().startsWith(uuidString(sensitive.id)))
                return child;
        }
        return nullptr;
    };
    const auto shownText = [&] {
        QQuickItem* card = secretCard();
        QQuickItem* text = card ? findItem(card, QStringLiteral("previewText")) : nullptr;
        return text ? text->property("text").toString() : QStringLiteral("<no card>");
    };
    const QString masked(24, QChar(0x2022));

    struct Step {
        const char* name;
        std::function<void()> change;
        const char* identity;
    };
    const Step steps[] = {
        {"pinned", [&] { model->togglePin(uuidString(sensitive.id)); }, "-pinned:true-fav:false"},
        {"starred", [&] { model->toggleFavorite(uuidString(sensitive.id)); }, "-pinned:true-fav:true"},
        {"unpinned", [&] { model->togglePin(uuidString(sensitive.id)); }, "-pinned:false-fav:true"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(shownText(), masked);
        QObject* rowModel = qvariant_cast<QObject*>(secretCard()->property("rowModel"));
        ASSERT_TRUE(QMetaObject::invokeMethod(rowModel, "toggleReveal"));
        ASSERT_TRUE(waitUntil([&] { return shownText() == secret; }));
        step.change();
        ViewHarness::settle(600);
        ASSERT_NE(secretCard(), nullptr);
        EXPECT_EQ(secretCard()->property("cardIdentity").toString(), uuidString(sensitive.id) + QString::fromUtf8(step.identity));
        EXPECT_EQ(shownText(), masked);
    }
}
