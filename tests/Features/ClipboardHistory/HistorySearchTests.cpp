// The history list's search over its index: masked secrets stay out of it until unlocked, a long
// history is searched while its forms are still being made, and nothing of a removed item stays.
#include "StoreListTestSupport.h"

#include "Core/Security/PrivacyManager.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Services/SearchService.h"
#include "support/MaskedSearchTable.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// Runs queries against a real list model over a stored history and compares the texts of the rows
// it shows. An item added through add() reaches the list by way of the store, and shownFor() sets
// the query and reads the rows back. What is masked follows from two things the tests change
// between queries: the settings, which the policy reads, and the unlocked items held by privacy.
// The last two tests also look at the list's search index itself, once while it is still
// incomplete and once as items are removed.
class HistorySearchTest : public StoreListTest {
protected:
    HistorySearchTest()
        : StoreListTest(QStringLiteral("history-search"))
    {
    }

    void SetUp() override
    {
        StoreListTest::SetUp();
        // The callback hands out the fixture's settings as they are when it is called, so a test
        // changes them by assigning the member.
        policy = std::make_unique<SensitiveDisplayPolicy>([this] { return settings; },
                                                          &SensitiveDataDetector::containsSensitiveData);
        // The list gets plain pointers to the policy and to privacy. Both are declared before it,
        // so they are destroyed after it.
        list = std::make_unique<ClipboardHistoryListModel>(*store, policy.get(), &privacy);
    }

    ClipboardItem makeItem(const QString& text, const QString& app, std::optional<QString> path = std::nullopt,
                           bool sensitive = false)
    {
        // Each item is a second younger than the one before. The list shows the newest first, so
        // the expected rows run in reverse order of adding.
        now = now.addSecs(1);
        return ClipboardItem(QUuid::createUuid(), path ? ClipboardType::file : ClipboardType::text, now, now, text,
                             std::nullopt, std::move(path), app, std::nullopt, false, false, sensitive,
                             ContentHasher::hash(text));
    }
    void add(const ClipboardItem& item)
    {
        store->add(item);
        // The id is filed under the text, which lets a test name an item by what it says. Items of
        // one test therefore need distinct texts.
        ids.insert(*item.text, item.id);
    }

    QStringList shown() const
    {
        QStringList result;
        for (int row = 0; row < list->rowCount(); ++row)
            result.append(list->itemAt(row).text.value_or(QString()));
        return result;
    }
    QStringList shownFor(const QString& query)
    {
        // The rows are read without running the event loop, so the list has to have its result
        // ready when setQuery() returns.
        list->setQuery(query);
        return shown();
    }
    void setSettings(bool detection, SensitiveContentAction action)
    {
        settings.sensitiveContentDetection = detection;
        settings.sensitiveContentAction = action;
        // Refreshed after both fields are set, so that the policy does not act on a half-changed
        // pair.
        policy->refresh();
    }

    AppSettings settings;
    PrivacyManager privacy;
    std::unique_ptr<SensitiveDisplayPolicy> policy;
    std::unique_ptr<ClipboardHistoryListModel> list;
};

QStringList texts(const char* joined)
{
    // Skipping empty parts turns "" into an empty list, which stands for no rows. Without it ""
    // would become a list of one empty string and match no empty result.
    return QString::fromUtf8(joined).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

// What a query finds of masked items: their application name always, their text (for a file, its
// name and path too) only once unlocked or while the settings mask nothing.
TEST_F(HistorySearchTest, MaskedItemsAreFoundByWhatIsNotSecret)
{
    const QString password = QStringLiteral("password=Qz8kWv3Lm9");
    const QString flagged = QStringLiteral("my pin is 4471 at the bank");
    const QString key = QStringLiteral("ssh key of the build host");
    // A harmless item with "wv3lm" in it, as the password has in other capitals. It shows that the
    // query does find things while the password stays out.
    add(makeItem(QStringLiteral("notes on wv3lm tuning"), QStringLiteral("Editor")));
    add(makeItem(password, QStringLiteral("Terminal")));
    add(makeItem(flagged, QStringLiteral("Notes"), std::nullopt, true));
    add(makeItem(key, QStringLiteral("Files"), QStringLiteral("/home/me/.ssh/build_host"), true));
    for (const QString& secret : {password, flagged, key})
        ASSERT_TRUE(policy->shouldMask(*store->item(id(secret)))) << secret.toStdString();
    ASSERT_FALSE(policy->shouldMask(*store->item(id("notes on wv3lm tuning"))));

    struct Case {
        const char* name;
        std::function<void()> state;
        const char* query;
        const char* shown; // top to bottom, '|' between
    };
    // The rows run top to bottom on one fixture and each state lasts until a later row changes it.
    // "unlocked: the other one stays masked" changes nothing itself and relies on the password
    // still being unlocked from the row above.
    const Case cases[] = {
        {"masked: part of the secret", [] {}, "wv3lm", "notes on wv3lm tuning"},
        {"masked: a wrong guess", [] {}, "wv4lm", ""},
        {"masked: the whole secret", [] {}, "password=qz8kwv3lm9", ""},
        {"masked: flagged at capture", [] {}, "4471", ""},
        {"masked: the application name", [] {}, "termin", "password=Qz8kWv3Lm9"},
        {"masked: a folder of the path", [] {}, ".ssh", ""},
        {"masked: the file's text", [] {}, "build host", ""},
        {"masked: the file's application name", [] {}, "files", "ssh key of the build host"},
        {"unlocked", [&] { privacy.markItemAuthenticated(id(password)); }, "wv3lm",
         "password=Qz8kWv3Lm9|notes on wv3lm tuning"},
        {"unlocked: the other one stays masked", [] {}, "4471", ""},
        {"locked again", [&] { privacy.unmarkItemAuthenticated(id(password)); }, "wv3lm", "notes on wv3lm tuning"},
        {"unlocked, then the panel opens again",
         [&] {
             // Unlocked first so that the reset has something to undo; otherwise the empty result
             // would hold even if the reset did nothing.
             privacy.markItemAuthenticated(id(flagged));
             privacy.resetSessionAuth();
         },
         "4471", ""},
        {"showing the first three characters masks too",
         [&] { setSettings(true, SensitiveContentAction::showFirstThree); }, "wv3lm", "notes on wv3lm tuning"},
        {"the setting Show masks nothing", [&] { setSettings(true, SensitiveContentAction::show); }, "wv3lm",
         "password=Qz8kWv3Lm9|notes on wv3lm tuning"},
        {"detection off masks nothing", [&] { setSettings(false, SensitiveContentAction::hide); }, "4471",
         "my pin is 4471 at the bank"},
        {"detection on again", [&] { setSettings(true, SensitiveContentAction::hide); }, "4471", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.state();
        // Neighbouring rows may repeat a query: "wv3lm" is asked under showFirstThree and again
        // under show, and the second time it has to find the password too.
        EXPECT_EQ(shownFor(QString::fromUtf8(c.query)), texts(c.shown));
    }
}

// The table every searching list passes: a masked text, and a masked file whose name is the secret
// (its path holds the name).
TEST_F(HistorySearchTest, TheMaskedSearchTable)
{
    const QString password = QStringLiteral("password=Qz8kWv3Lm9");
    const QString decoy = QStringLiteral("notes on wv3lm tuning");
    add(makeItem(decoy, QStringLiteral("Editor")));
    add(makeItem(password, QStringLiteral("Terminal")));
    const QString keyFile = QStringLiteral("api_key=Zq5KtP0pD2hI6yA7.txt");
    // Begins with the same seven characters as the key in the other file's name, in lower case, so
    // the query "zq9xwv7" has an unmasked match at hand.
    const QString notesFile = QStringLiteral("zq9xwv7 заметки “черновик”.txt");
    add(makeItem(notesFile, QStringLiteral("Editor"), QStringLiteral("/home/me/Notes/") + notesFile));
    add(makeItem(keyFile, QStringLiteral("Files"), QStringLiteral("/home/me/Downloads/") + keyFile));
    ASSERT_TRUE(policy->shouldMask(*store->item(id(keyFile))));
    ASSERT_FALSE(policy->shouldMask(*store->item(id(notesFile))));
    const auto unlock = [&](const QString& text) {
        // The text is copied into the returned closure, which the table calls later, after the
        // outer call has ended.
        return [&, text](bool unlocked) {
            if (unlocked)
                privacy.markItemAuthenticated(id(text));
            else
                privacy.unmarkItemAuthenticated(id(text));
        };
    };
    const auto shownFor = [&](const QString& query) {
        QStringList found = this->shownFor(query);
        found.removeIf([](const QString& text) { return text.isEmpty(); });
        return found;
    };
    {
        SCOPED_TRACE("a text");
        expectMaskedSearch({password, decoy, "wv3lm", "wv4lm", "password=qz8kwv3lm9", "termin", nullptr,
                            [&](const QString& query) {
                                QStringList found = shownFor(query);
                                // Both halves of the test share one store, so each keeps just its
                                // own pair of items and the other half's matches cannot disturb
                                // it.
                                found.removeIf([&](const QString& t) { return t != password && t != decoy; });
                                return found;
                            },
                            unlock(password)});
    }
    {
        SCOPED_TRACE("a file");
        expectMaskedSearch({keyFile, notesFile, "zq9xwv7", "zq9xwv8", "api_key=zq8lof2vp6mc6yv7", "file", "downloads",
                            [&](const QString& query) {
                                QStringList found = shownFor(query);
                                found.removeIf([&](const QString& t) { return t != keyFile && t != notesFile; });
                                return found;
                            },
                            unlock(keyFile)});
    }
}

// A change of what is masked searches the shown query again, without a new keystroke.
TEST_F(HistorySearchTest, UnlockingChangesTheShownResultAtOnce)
{
    const QString password = QStringLiteral("password=Qz8kWv3Lm9");
    add(makeItem(password, QStringLiteral("Terminal")));
    QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Set once, while the item is masked. Each later change of the rows has to come from privacy
    // or the policy, as setQuery() is not called again.
    list->setQuery(QStringLiteral("qz8k"));
    EXPECT_EQ(shown(), QStringList());
    privacy.markItemAuthenticated(id(password));
    EXPECT_EQ(shown(), QStringList{password});
    privacy.resetSessionAuth();
    EXPECT_EQ(shown(), QStringList());
    setSettings(true, SensitiveContentAction::show);
    EXPECT_EQ(shown(), QStringList{password});
}

// Growing a query one character at a time tells nothing of a masked secret: two masked items
// that differ only in their secrets are listed or not together, for every query cut from either.
TEST_F(HistorySearchTest, NoQueryTellsAMaskedSecretApart)
{
    const QString first = QStringLiteral("password=Qz8kWv3Lm9");
    const QString second = QStringLiteral("password=Hx2pRt7Yb4");
    add(makeItem(first, QStringLiteral("Vault")));
    add(makeItem(second, QStringLiteral("Vault")));
    add(makeItem(QStringLiteral("grocery list: milk, eggs"), QStringLiteral("Vault")));
    QStringList queries;
    for (const QString& secret : {first, second}) {
        // Cuts every substring: a secret of 19 characters gives 19 * 20 / 2 = 190 queries, so the
        // two give 380.
        for (qsizetype from = 0; from < secret.size(); ++from) {
            for (qsizetype length = 1; from + length <= secret.size(); ++length)
                queries.append(secret.mid(from, length));
        }
    }
    queries << QStringLiteral("vau") << QStringLiteral("milk") << QStringLiteral("vault");
    int listed = 0;
    for (const QString& query : queries) {
        const QStringList found = shownFor(query);
        const bool hasFirst = found.contains(first);
        ASSERT_EQ(hasFirst, found.contains(second)) << query.toStdString();
        // The items may be listed just when the query is part of their application name. "a"
        // occurs in "password" and in "Vault" and lists both; "ass" occurs in the secrets alone
        // and lists neither.
        ASSERT_EQ(hasFirst, QStringLiteral("vault").contains(query.toLower())) << query.toStdString();
        listed += hasFirst ? 1 : 0;
    }
    // Without a query that lists them, the comparisons above would pass on a search that finds
    // nothing at all.
    EXPECT_GT(listed, 0);
}

namespace {

// Texts as people copy them: several scripts, typographic punctuation, emoji.
QString mixedText(int n)
{
    static const QStringList words{QStringLiteral("report"), QStringLiteral("“quoted”"), QStringLiteral("—"),
                                   QStringLiteral("отчёт"), QStringLiteral("σημείωση"), QStringLiteral("東京駅"),
                                   QStringLiteral("مرحبا"), QStringLiteral("👍🏽"), QStringLiteral("🇺🇸🇬🇧"),
                                   QStringLiteral("€12,50")};
    QString text = QStringLiteral("#%1").arg(n);
    // Steps of 3 through ten words reach all ten before the first two come again. For n = 0 the
    // indexes are 0, 3, 6, 9, 2, 5, 8, 1, 4, 7, 0, 3, so texts differ in their number and order
    // but not in their words.
    for (int w = 0; w < 12; ++w)
        text += QLatin1Char(' ') + words[(n * 7 + w * 3) % words.size()];
    return text;
}

} // namespace

// A history loaded at once is searched while its forms are made on workers: what the list shows
// meanwhile is correct as far as it goes, and once the forms are in it shows every match.
TEST_F(HistorySearchTest, AQueryDuringTheWarmUpCompletesWhenTheFormsAreIn)
{
    QList<ClipboardItem> rows;
    for (int n = 0; n < 6000; ++n)
        rows.append(makeItem(mixedText(n), QStringLiteral("Editor")));
    // Written past the store and then reloaded, so that the list receives all the rows in one go.
    ClipboardRepository(manager.db()).insertAll(rows);
    store->reloadFromDatabase();
    EXPECT_FALSE(list->searchIndex().isComplete()) << "the forms of a long history are made on workers";
    QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(store->count(), 6000);
    // These two words stand side by side in every text, as they are three apart in the word list.
    // The query has capitals and three spaces where the texts have small letters and one.
    const QString query = QStringLiteral("ОТЧЁТ   مرحبا");
    list->setQuery(query);
    const QStringList early = shown();

    QStringList expected;
    for (const ClipboardItem& item : SearchService::search(store->items(), query))
        expected.append(*item.text);
    ASSERT_FALSE(expected.isEmpty());
    // An early result may lack rows, so it is checked for wrong ones and not for its size.
    for (const QString& text : early)
        EXPECT_TRUE(expected.contains(text)) << text.toStdString();
    QElapsedTimer waited;
    waited.start();
    // The event loop has to run for the list to take in what the workers finish. The limit makes a
    // stuck index fail the test instead of hanging it.
    while (shown().size() < expected.size() && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(list->searchIndex().isComplete());
    EXPECT_EQ(shown(), expected);
}

// The index lets go of every removed item's forms: a delete, a clear-all, a reload.
TEST_F(HistorySearchTest, RemovedItemsLeaveNothingInTheIndex)
{
    for (int n = 0; n < 40; ++n)
        add(makeItem(mixedText(n), QStringLiteral("Editor")));
    const SearchIndex& index = list->searchIndex();
    ASSERT_EQ(index.size(), 40);
    const qsizetype full = index.formBytes();
    // Shows that there are forms to let go of, at over 100 bytes an item; the zero further down
    // would mean little otherwise.
    EXPECT_GT(full, 40 * 100);

    store->deleteItem(id(mixedText(3)));
    EXPECT_EQ(index.size(), 39);
    EXPECT_LT(index.formBytes(), full);
    // The other 39 texts hold the same words, so this also shows that none of them passes for the
    // deleted one.
    EXPECT_EQ(shownFor(mixedText(3)), QStringList());

    store->clearAll();
    // The removal may still be going on when clearAll() returns, so the index is read after the
    // wait.
    store->waitForRemoval();
    EXPECT_EQ(index.size(), 0);
    EXPECT_EQ(index.formBytes(), 0);
    EXPECT_EQ(shownFor(QStringLiteral("report")), QStringList());

    add(makeItem(QStringLiteral("after the clear"), QStringLiteral("Editor")));
    EXPECT_EQ(shownFor(QStringLiteral("after")), QStringList{QStringLiteral("after the clear")});
    store->reloadFromDatabase();
    // One entry for each stored item: a reload replaces the entries and does not add to them.
    EXPECT_EQ(index.size(), store->count());
    EXPECT_EQ(shownFor(QStringLiteral("after")), QStringList{QStringLiteral("after the clear")});
}
