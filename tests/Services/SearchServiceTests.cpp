#include "Services/SearchIndex.h"
#include "Services/SearchService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace pastrelo;

namespace {

ClipboardItem makeItem(std::optional<QString> text, std::optional<QString> app = std::nullopt,
                       std::optional<QString> path = std::nullopt, ClipboardType type = ClipboardType::text,
                       QUuid id = QUuid::createUuid())
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(id, type, now, now, std::move(text), std::nullopt, std::move(path), std::move(app),
                         std::nullopt, false, false, false, std::nullopt);
}

QString u16(const char16_t* text) { return QString::fromUtf16(text); }

bool finds(const ClipboardItem& item, const QString& query)
{
    return SearchService::search(std::vector<ClipboardItem>{item}, query).size() == 1;
}

} // namespace

TEST(SearchService, MatchingTable)
{
    struct Case {
        const char16_t* text;
        const char16_t* query;
        bool found;
    };
    const Case cases[] = {
        {u"hello world", u"HELLO", true},
        {u"HELLO WORLD", u"hello", true},
        {u"Hello\nWorld", u"hello   world", true},
        {u"hello \t\n world", u"Hello World", true},
        {u"  hello world  ", u"  world  ", true},
        {u"hello world", u"world hello", false},
        {u"hello big world", u"hello world", false},
        {u"helloworld", u"hello world", false},
        {u"Clipboard", u"pbo", true},
        {u"café", u"cafe", false},             // accents are not folded
        {u"cafe", u"café", false},
        {u"cafe\u0301", u"CAFÉ", true},         // decomposed text, composed query
        {u"CAFÉ au lait", u"cafe\u0301 au", true}, // composed text, decomposed query
        {u"q\u0307x", u"q", false},             // a letter whose accent has no composed form
        {u"aq\u0307", u"aq", false},
        {u"q\u0307x", u"q\u0307", true},
        {u"family 👨\u200D👩\u200D👧", u"👨", false}, // part of one emoji sequence
        {u"family 👨\u200D👩\u200D👧", u"family 👨\u200D👩\u200D👧", true},
        {u"Ｗide", u"wide", false},             // no width folding
        {u"Straße", u"STRASSE", false},
        {u"\u0130stanbul", u"i\u0307stan", true},
        {u"price: 12,50 €", u"12,5", true},
        {u"abc", u"abcd", false},
        {u"", u"a", false},
        // Texts of one-byte characters, and queries that do or cannot fit them.
        {u"Crème Brûlée ×2", u"BRÛLÉE ×", true},
        {u"Crème Brûlée", u"brûlée €", false},
        {u"Crème Brûlée", u"brûle\u0301e", true},
        {u"Crème Brûlée", u"brûlée\u0301", false},
        {u"Cre\u0300me", u"CRÈME", true},
        {u"naïve\u00A0text", u"naïve\u00A0t", true},
        {u"Notes from the ÉCOLE du soir", u"école du", true},
        {u"Notes from the ÉCOLE du soir", u"ecole", false},
        {u"ending with\u0085\u00A0 \tTHE LAST line", u"with the last", true},
        {u"ending with\u0085\u00A0 \tTHE LAST line", u"withthe", false},
        {u"3×4 or 3÷4, said Mr SMITH", u"3÷4, said mr smith", true},
        {u"3×4 only, said Mr SMITH", u"3÷4", false},
        {u"Word at the very end: EnD", u"end: end", true},
        {u"Word at the very end: EnD", u"end: ends", false},
        // Mostly one-byte texts with a character beyond: a find among the one-byte ones counts,
        // anything else is decided by the text's full form.
        {u"hello wörld ☃", u"HELLO", true},
        {u"tab́ then", u"tab", false},
        {u"x́ tab", u"tab", true},
        {u"Kelvin", u"kelvin", true},
        {u"two　words", u"two words", true},
        {u"two   words", u"two words", true},
        {u"東京 and Kyoto", u"東京 AND", true},
        {u"Kyoto only", u"東京", false},
        // Final and plain sigma are one letter on either side, capitals lower-cased to the plain one.
        {u"ΕΛΛΑΣ", u"ελλας", true},
        {u"ελλας", u"ΕΛΛΑΣ", true},
        {u"Η οδος", u"ΟΔΟΣ", true},
        {u"ΟΔΟΣΤΡΩΜΑ νέο", u"ΟΔΟΣ", true},
        {u"οδοστρωμα", u"οδος", true},
        {u"ελλας", u"ελλαδα", false},
    };
    for (const Case& c : cases) {
        const ClipboardItem item = makeItem(u16(c.text));
        EXPECT_EQ(finds(item, u16(c.query)), c.found)
            << "text '" << u16(c.text).toStdString() << "' query '" << u16(c.query).toStdString() << "'";
        EXPECT_EQ(SearchService::matches(item, u16(c.query)), c.found)
            << "one item: text '" << u16(c.text).toStdString() << "' query '" << u16(c.query).toStdString() << "'";
    }
}

TEST(SearchService, OneItemMatchFollowsTheFieldOrderAndEmptyQuery)
{
    const ClipboardItem image = makeItem(std::nullopt, QStringLiteral("Report Viewer"), std::nullopt,
                                         ClipboardType::image);
    const ClipboardItem file = makeItem(QStringLiteral("summary.pdf"), QStringLiteral("Files"),
                                        QStringLiteral("/home/me/Quarterly Reports/summary.pdf"), ClipboardType::file);
    EXPECT_TRUE(SearchService::matches(image, QStringLiteral("viewer")));
    EXPECT_TRUE(SearchService::matches(file, QStringLiteral("quarterly   reports")));
    EXPECT_FALSE(SearchService::matches(file, QStringLiteral("viewer")));
    EXPECT_TRUE(SearchService::matches(makeItem(std::nullopt), QStringLiteral(" \n ")));
}

// A list searched once is searched again with the same results, and a list that changed since
// is still searched correctly.
TEST(SearchService, PreparedListSearchesAlike)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < 200; ++i)
        items.append(makeItem(QStringLiteral("entry %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Seven") : QString())));
    EXPECT_EQ(SearchService::search(items, QStringLiteral("seven")).size(), 29);
    items.prepend(makeItem(QStringLiteral("new seven")));
    const QList<ClipboardItem> found = SearchService::search(items, QStringLiteral("seven"));
    ASSERT_EQ(found.size(), 30);
    EXPECT_EQ(found.first().text, QStringLiteral("new seven"));
}

// A list long enough to be scanned in stretches by several threads, of texts of every kind, gives
// what each item searched alone gives; and so does an index of it whose forms workers made.
TEST(SearchService, ALongMixedListIsSearchedAsEachItemAlone)
{
    const QStringList pieces{u16(u"Report"), u16(u"draft"), u16(u"\u00C9COLE"), u16(u"na\u00EFve"),
                             u16(u"cafe\u0301"), u16(u"\u6771\u4EAC"), u16(u"\u212Aey"), u16(u"👨\u200D👩"),
                             u16(u"x\u0307"), u16(u"d\u00E9j\u00E0"), u16(u"q4")};
    const QStringList gaps{u16(u" "), u16(u"  "), u16(u"\n"), u16(u"\u00A0"), u16(u"\u3000"), u16(u"\t "), QString()};
    std::mt19937 random(11);
    const auto pick = [&](qsizetype n) { return static_cast<qsizetype>(random() % static_cast<unsigned>(n)); };
    QList<ClipboardItem> items;
    for (int i = 0; i < 12'000; ++i) {
        QString text;
        for (qsizetype words = pick(12) + 1; words > 0; --words)
            text += pieces[pick(pieces.size())] + gaps[pick(gaps.size())];
        items.append(makeItem(text, pick(3) ? std::optional<QString>(pieces[pick(4)]) : std::nullopt,
                              pick(10) ? std::nullopt : std::optional<QString>(QStringLiteral("/srv/") + text.left(9))));
    }
    const QStringList queries{u16(u"report"),        u16(u"draft report"), u16(u"\u00E9cole na\u00EFve"),
                              u16(u"caf\u00E9"),    u16(u"\u6771\u4EAC"),  u16(u"key"),
                              u16(u"👨"),            u16(u"x"),            u16(u"D\u00C9J\u00C0"),
                              u16(u"q4 report"),     u16(u"t\u00A0d")};
    SearchIndex index;
    index.reset(items);
    EXPECT_FALSE(index.isComplete()) << "a long list's forms are made on workers";
    index.whenMade().waitForFinished();
    for (const bool prepared : {false, true}) {
        for (const QString& query : queries) {
            std::vector<std::size_t> expected;
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (SearchService::matches(items[i], query))
                    expected.push_back(static_cast<std::size_t>(i));
            }
            ASSERT_FALSE(expected.empty()) << query.toStdString();
            const std::vector<std::size_t> found = prepared
                ? index.find(SearchForm::Phrase(query), {}).rows
                : SearchService::matchingIndices(items, query);
            EXPECT_EQ(found, expected) << query.toStdString() << (prepared ? " (index)" : "");
        }
    }
}

// Rows that change while their forms are made on workers (new ones on top, removed, moved, edited,
// and a second long insertion) take the right forms once the workers are done: each row asked
// alone and the whole list searched give what the list as it is now gives.
TEST(SearchService, AnIndexFollowsTheListWhileItsFormsAreMade)
{
    std::mt19937 random(5);
    const QStringList words{u16(u"Ελλάς"), u16(u"отчёт"), u16(u"東京"), u16(u"“draft”"), u16(u"مرحبا"), u16(u"🎉")};
    const auto text = [&] {
        QString result;
        for (int w = 0; w < 6; ++w)
            result += words[static_cast<qsizetype>(random() % words.size())] + QLatin1Char(' ');
        return result;
    };
    QList<ClipboardItem> list;
    for (int i = 0; i < 5000; ++i)
        list.append(makeItem(text()));
    SearchIndex index;
    index.reset(list);
    const SearchForm::Phrase phrase(u16(u"отчёт 東京"));
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (qsizetype row = 0; row < list.size(); row += 97) {
            const std::optional<bool> hit = index.matches(row, phrase, {});
            if (hit) {
                ASSERT_EQ(*hit, SearchService::matches(list[row], u16(u"отчёт 東京"))) << row;
            }
        }
    };
    for (int step = 0; step < 40; ++step) {
        switch (step % 5) {
        case 0:
            list.prepend(makeItem(text()));
            index.insert(list, 0, 1);
            break;
        case 1: {
            const qsizetype row = static_cast<qsizetype>(random() % list.size());
            list.remove(row);
            index.remove(row, row);
            break;
        }
        case 2: {
            const qsizetype row = static_cast<qsizetype>(random() % list.size());
            list.move(row, 0);
            index.move(row, row, 0);
            break;
        }
        case 3: {
            const qsizetype row = static_cast<qsizetype>(random() % list.size());
            list[row].text = text();
            index.update(row, list[row]);
            break;
        }
        default:
            check("while the forms are made");
        }
    }
    // A second long insertion in the middle, while the first may still be on its way.
    QList<ClipboardItem> more;
    for (int i = 0; i < 3000; ++i)
        more.append(makeItem(text()));
    for (qsizetype i = 0; i < more.size(); ++i)
        list.insert(100 + i, more[i]);
    index.insert(list, 100, more.size());
    check("after the second insertion");
    index.whenMade().waitForFinished();
    const SearchIndex::Found found = index.find(phrase, {});
    EXPECT_TRUE(found.complete);
    EXPECT_TRUE(index.isComplete());
    EXPECT_EQ(found.rows, SearchService::matchingIndices(list, u16(u"отчёт 東京")));
    for (qsizetype row = 0; row < list.size(); row += 13)
        ASSERT_EQ(index.matches(row, phrase, {}), SearchService::matches(list[row], u16(u"отчёт 東京"))) << row;
}

TEST(SearchService, EmptyQueryReturnsEverythingInOrder)
{
    const std::vector<ClipboardItem> items{makeItem(QStringLiteral("b")), makeItem(std::nullopt),
                                           makeItem(QStringLiteral("a"))};
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t\r\n ")})
        EXPECT_EQ(SearchService::search(items, query), items);
}

TEST(SearchService, SearchesTextThenSourceAppThenPathAndKeepsOrder)
{
    const std::vector<ClipboardItem> items{
        makeItem(QStringLiteral("notes for the Report"), QStringLiteral("Editor")),
        makeItem(std::nullopt, QStringLiteral("Report Viewer"), std::nullopt, ClipboardType::image),
        makeItem(QStringLiteral("summary.pdf"), QStringLiteral("Files"),
                 QStringLiteral("/home/me/Quarterly Reports/summary.pdf"), ClipboardType::file),
        makeItem(QStringLiteral("unrelated"), QStringLiteral("Terminal"), QStringLiteral("/tmp/x")),
        makeItem(std::nullopt),
    };
    const auto found = SearchService::search(items, QStringLiteral("report"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], items[0]);
    EXPECT_EQ(found[1], items[1]) << "an image item is found by its source application";
    EXPECT_EQ(found[2], items[2]) << "a file item is found by a folder of its path";
    EXPECT_EQ(SearchService::search(items, QStringLiteral("quarterly reports")).size(), 1u);
    EXPECT_EQ(SearchService::matchingIndices(items, QStringLiteral("report")),
              (std::vector<std::size_t>{0, 1, 2}));

    const QList<ClipboardItem> list(items.begin(), items.end());
    const QList<ClipboardItem> fromList = SearchService::search(list, QStringLiteral("VIEWER"));
    ASSERT_EQ(fromList.size(), 1);
    EXPECT_EQ(fromList.front(), items[1]);
    EXPECT_EQ(SearchService::search(list, QStringLiteral(" ")), list);
}

TEST(SearchService, ChangedFieldsOfTheSameItemAreSearchedAfresh)
{
    const QUuid id = QUuid::createUuid();
    const ClipboardItem before = makeItem(QStringLiteral("alpha"), QStringLiteral("Editor"), std::nullopt,
                                          ClipboardType::text, id);
    EXPECT_TRUE(finds(before, QStringLiteral("alp")));

    ClipboardItem after = before;
    after.text = QStringLiteral("beta");
    EXPECT_FALSE(finds(after, QStringLiteral("alp")));
    EXPECT_TRUE(finds(after, QStringLiteral("bet")));

    after.sourceAppName = QStringLiteral("Browser");
    EXPECT_FALSE(finds(after, QStringLiteral("editor")));
    EXPECT_TRUE(finds(after, QStringLiteral("browser")));

    after.sourceAppName.reset();
    after.filePath = QStringLiteral("/srv/Editor/beta");
    EXPECT_TRUE(finds(after, QStringLiteral("editor")));
    after.filePath.reset();
    EXPECT_FALSE(finds(after, QStringLiteral("editor")));

    // The same text in a buffer of its own (as after a reload from the database).
    ClipboardItem reloaded = after;
    reloaded.text = QString::fromUtf8(QByteArray("beta"));
    EXPECT_TRUE(finds(reloaded, QStringLiteral("beta")));
    EXPECT_FALSE(finds(reloaded, QStringLiteral("alpha")));
}

// The remembered forms must follow every kind of list change: a sequence of edits like the
// store's (new copy on top, delete, move to top, text changed in place, trim, reload) and a
// subset searched in between (the favourites tab), each checked against a plain re-computation.
TEST(SearchService, ResultsFollowEveryListChange)
{
    const QStringList words{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("GAMMA"),
                            QStringLiteral("delta"), QStringLiteral("eps\nilon"), QStringLiteral("zeta")};
    std::mt19937 random(7);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto randomText = [&] {
        QString text;
        for (int w = pick(4) + 1; w > 0; --w)
            text += words[pick(words.size())] + (pick(3) == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
        return text;
    };
    const auto newItem = [&] {
        return makeItem(randomText(), pick(2) ? std::optional<QString>(words[pick(words.size())]) : std::nullopt);
    };
    const auto expected = [](const std::vector<ClipboardItem>& list, const QString& query) {
        // Plain ASCII here, where lower-casing and simplified() are the whole rule.
        const QString q = query.toLower().simplified();
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto has = [&q](const std::optional<QString>& f) { return f && f->toLower().simplified().contains(q); };
            if (has(list[i].text) || has(list[i].sourceAppName) || has(list[i].filePath))
                indices.push_back(i);
        }
        return indices;
    };

    // A short list, and one long enough that its edits are made in place.
    for (const std::size_t length : {std::size_t(40), std::size_t(400)}) {
        std::vector<ClipboardItem> items;
        for (std::size_t i = 0; i < length; ++i)
            items.push_back(newItem());
        const QStringList queries{QStringLiteral("alpha beta"), QStringLiteral("ta"), QStringLiteral("eps ilon"),
                                  QStringLiteral("GAMMA  delta"), QStringLiteral("zeta")};
        for (int step = 0; step < 300; ++step) {
            switch (pick(7)) {
            case 0: items.insert(items.begin(), newItem()); break;
            case 1:
                if (!items.empty())
                    items.erase(items.begin() + pick(static_cast<int>(items.size())));
                break;
            case 2:
                if (!items.empty()) {
                    const auto moved = items.begin() + pick(static_cast<int>(items.size()));
                    std::rotate(items.begin(), moved, moved + 1);
                }
                break;
            case 3:
                if (!items.empty())
                    items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))].text = randomText();
                break;
            case 4:
                if (items.size() > length * 3 / 4)
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(length * 3 / 4), items.end());
                break;
            case 5:
                // A reload: equal values in buffers of their own.
                for (ClipboardItem& item : items) {
                    if (item.text)
                        item.text = QString::fromUtf8(item.text->toUtf8());
                }
                break;
            default: {
                std::vector<ClipboardItem> subset;
                for (std::size_t i = 0; i < items.size(); i += 3)
                    subset.push_back(items[i]);
                const QString& query = queries[pick(queries.size())];
                ASSERT_EQ(SearchService::matchingIndices(subset, query), expected(subset, query)) << "subset, step " << step;
            }
            }
            const QString& query = queries[pick(queries.size())];
            ASSERT_EQ(SearchService::matchingIndices(items, query), expected(items, query)) << "step " << step;
        }
    }
}
