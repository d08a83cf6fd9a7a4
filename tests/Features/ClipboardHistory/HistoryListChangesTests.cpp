// The history list under the real panel drawn offscreen, over a real store: a pin of an undrawn
// row after a copy once crashed the list (the pin came as a removal and an insertion that
// changed its sections while it took the insertion in); and pins, stars, deletes, sweeps,
// copies and searches in random orders, each told by row signals that a copy of the list
// kept from them alone follows, with QAbstractItemModelTester checking every signal.
#include "HistoryPanelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// The rows of a list as its signals alone tell them.
class RowMirror {
public:
    explicit RowMirror(ClipboardHistoryListModel& list)
        : m_list(list)
    {
        reread();
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_ids.insert(row, m_list.itemAt(row).id);
        });
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &m_context, [this](const QModelIndex&, int first, int last) {
            m_ids.remove(first, last - first + 1);
        });
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                             const QList<QUuid> block = m_ids.mid(first, last - first + 1);
                             m_ids.remove(first, block.size());
                             const int at = destination > last ? destination - static_cast<int>(block.size()) : destination;
                             for (qsizetype n = 0; n < block.size(); ++n)
                                 m_ids.insert(at + n, block.at(n));
                         });
        // A new query gives rows other items in place.
        QObject::connect(&list, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             for (int row = first.row(); row <= last.row(); ++row)
                                 m_ids[row] = m_list.itemAt(row).id;
                         });
        QObject::connect(&list, &QAbstractItemModel::modelReset, &m_context, [this] { reread(); });
        QObject::connect(&list, &QAbstractItemModel::layoutChanged, &m_context, [this] { reread(); });
    }

    QList<QUuid> ids() const { return m_ids; }
    QList<QUuid> shown() const
    {
        QList<QUuid> result;
        for (int row = 0; row < m_list.rowCount(); ++row)
            result.append(m_list.itemAt(row).id);
        return result;
    }

private:
    void reread() { m_ids = shown(); }

    ClipboardHistoryListModel& m_list;
    QObject m_context;
    QList<QUuid> m_ids;
};

class HistoryListChangesTest : public HistoryPanelTest {
protected:
    void load()
    {
        loadPanel(300);
        if (!model)
            return;
        list = qobject_cast<ClipboardHistoryListModel*>(model->displayedItems());
        ASSERT_NE(list, nullptr);
        tester = std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        mirror = std::make_unique<RowMirror>(*list);
    }
    // The same history read again from its file by a new store, as at a start of the program.
    void restart()
    {
        vm.reset();
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
    }
    // A copy of this text, as the monitor hands it to the store; a repeat moves the item up.
    void copy(const QString& text)
    {
        now = now.addSecs(1);
        store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt, std::nullopt,
                                 QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false, false,
                                 ContentHasher::hash(text)));
    }

    ClipboardHistoryListModel* list = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<RowMirror> mirror;
};

const QStringList kTexts = {
    QStringLiteral("\u201cquoted\u201d note"), QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
    QStringLiteral("\u4f60\u597d\u4e16\u754c"), QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"),
    QStringLiteral("\U0001F600 smile"), QStringLiteral("plain words"),
};

} // namespace

TEST_F(HistoryListChangesTest, APinOfAnUndrawnRowAfterACopyMovesItsCardUnderThePinnedCaption)
{
    for (int n = 0; n < 30; ++n)
        addText(kTexts.at(n % kTexts.size()) + QStringLiteral(" %1").arg(n));
    restart();
    load();
    if (!list)
        return;
    copy(QStringLiteral("the newest copy"));
    harness.grab(); // the list lays the new card out
    ViewHarness::settle(300);
    ASSERT_EQ(list->rowCount(), 31);
    const QUuid older = store->items().at(25).id;
    ASSERT_EQ(cardOf(older), nullptr) << "the row is not drawn";

    store->togglePin(older);
    harness.grab();
    ViewHarness::settle(400);
    EXPECT_EQ(mirror->ids(), mirror->shown());
    EXPECT_EQ(list->itemAt(0).id, older);
    EXPECT_EQ(list->pinnedCount(), 1);
    EXPECT_TRUE(shows("sectionPinned"));
    EXPECT_TRUE(shows("sectionRecent"));
    EXPECT_NE(cardOf(older), nullptr);
    harness.saveScreenshot(QStringLiteral("history-pin-after-copy.png"));

    store->togglePin(older);
    harness.grab();
    ViewHarness::settle(400);
    EXPECT_EQ(mirror->ids(), mirror->shown());
    EXPECT_EQ(list->itemAt(25).id, older);
    EXPECT_FALSE(shows("sectionPinned"));
}

// Seeded: a failing seed replays its order.
TEST_F(HistoryListChangesTest, RandomChangesAreToldInRowSignalsTheListFollows)
{
    for (int n = 0; n < 40; ++n)
        addText(kTexts.at(n % kTexts.size()) + QStringLiteral(" %1").arg(n));
    restart();
    load();
    if (!list)
        return;
    const QStringList queries = {QString(), QString(), QStringLiteral("\u043c\u0438\u0440"), QStringLiteral("smile"),
                                 QStringLiteral("1"), QStringLiteral("\u4e16\u754c")};
    for (const quint32 seed : {1u, 2u, 3u, 4u}) {
        QRandomGenerator random(seed);
        for (int step = 0; step < 80; ++step) {
            const int count = store->count();
            const auto anyRow = [&] { return static_cast<qsizetype>(random.bounded(std::max(count, 1))); };
            const int action = static_cast<int>(random.bounded(9));
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " action " << action);
            if (count == 0 || action <= 1) {
                copy(random.bounded(4) == 0 && count > 0 ? *store->items().at(anyRow()).text
                                                          : kTexts.at(random.bounded(kTexts.size()))
                                                                + QStringLiteral(" s%1-%2").arg(seed).arg(step));
            } else if (action <= 3) {
                store->togglePin(store->items().at(anyRow()).id);
            } else if (action == 4) {
                store->toggleFavorite(store->items().at(anyRow()).id);
            } else if (action == 5) {
                store->deleteItem(store->items().at(anyRow()).id);
            } else if (action == 6) {
                QSet<QUuid> gone;
                for (int n = 0; n < 1 + static_cast<int>(random.bounded(5)); ++n)
                    gone.insert(store->items().at(anyRow()).id);
                store->deleteItems(gone);
            } else if (action == 7) {
                // The retention sweep with the clock an hour past a random item: those older go.
                const QDateTime cut = store->items().at(anyRow()).createdAt.addSecs(3600);
                if (random.bounded(2) == 0 || cut <= now) {
                    store->enforceLimit(10 + static_cast<int>(random.bounded(30)));
                } else {
                    now = cut.addSecs(-1);
                    store->enforceRetention(1);
                }
            } else {
                model->setSearchQuery(queries.at(random.bounded(queries.size())));
            }
            store->waitForRemoval();
            // Now and then the list lays out and draws between changes, as it would at a frame.
            if (random.bounded(3) == 0)
                harness.grab();
            else
                QCoreApplication::processEvents();
            ASSERT_EQ(mirror->ids(), mirror->shown());
            // Pinned first, each section in the history's order, every shown row a match.
            bool pastPinned = false;
            qsizetype lastRow = -1;
            for (int row = 0; row < list->rowCount(); ++row) {
                const ClipboardItem& item = list->itemAt(row);
                ASSERT_EQ(row < list->pinnedCount(), item.isPinned) << "row " << row;
                const qsizetype storeRow = *store->rowOf(item.id);
                if (!item.isPinned && !pastPinned) {
                    pastPinned = true;
                    lastRow = -1;
                }
                ASSERT_GT(storeRow, lastRow) << "row " << row;
                lastRow = storeRow;
            }
            if (model->searchQuery().isEmpty()) {
                ASSERT_EQ(list->rowCount(), store->count());
            }
        }
    }
}
