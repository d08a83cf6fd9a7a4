// The store's lean indexes against plain containers, through many random changes.
#include "Core/Clipboard/ContentHashIndex.h"
#include "Core/Clipboard/SweepQueue.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace pastrelo;

namespace {

std::vector<QUuid> sweptBefore(const SweepQueue& queue, qint64 cutoff)
{
    std::vector<QUuid> ids;
    queue.forEachBefore(cutoff, [&ids](const QUuid& id) { ids.push_back(id); });
    return ids;
}

} // namespace

// Insertions at the end and in the middle, removals at the front, the back and anywhere (so the
// room at the front is used, given back and the short side moved both ways), duplicates ignored.
TEST(SweepQueue, AgreesWithAnOrderedSet)
{
    std::mt19937 rng(5);
    std::set<SweepQueue::Entry> model;
    SweepQueue queue;
    qint64 now = 1'000'000;
    std::vector<SweepQueue::Entry> initial;
    for (int i = 0; i < 3000; ++i)
        initial.emplace_back(std::uniform_int_distribution<qint64>(0, now)(rng), QUuid::createUuid());
    initial.push_back(initial.front()); // listed twice: kept once
    model.insert(initial.begin(), initial.end());
    queue.assign(initial);
    ASSERT_EQ(queue.size(), model.size());

    for (int step = 0; step < 30000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (op < 3) { // a new copy
            const SweepQueue::Entry entry{++now, QUuid::createUuid()};
            model.insert(entry);
            queue.insert(entry);
        } else if (op < 4) { // back from being spared: somewhere in the middle
            const SweepQueue::Entry entry{std::uniform_int_distribution<qint64>(0, now)(rng), QUuid::createUuid()};
            model.insert(entry);
            queue.insert(entry);
            queue.insert(entry);
        } else if (op < 7 && !model.empty()) { // the oldest expire
            const auto oldest = model.begin();
            queue.erase(*oldest);
            model.erase(oldest);
        } else if (!model.empty()) { // any item deleted
            auto at = model.begin();
            std::advance(at, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
            const SweepQueue::Entry gone = *at;
            queue.erase(gone);
            model.erase(at);
            ASSERT_FALSE(queue.contains(gone)) << "step " << step;
            queue.erase(gone); // unknown by now: no effect
        }
        ASSERT_EQ(queue.size(), model.size()) << "step " << step;
        if (step % 211 == 0) {
            const qint64 cutoff = std::uniform_int_distribution<qint64>(0, now + 1)(rng);
            std::vector<QUuid> expected;
            for (auto it = model.begin(); it != model.end() && it->first < cutoff; ++it)
                expected.push_back(it->second);
            ASSERT_EQ(sweptBefore(queue, cutoff), expected) << "step " << step;
        }
    }
    std::vector<QUuid> all;
    for (const auto& entry : model)
        all.push_back(entry.second);
    EXPECT_EQ(sweptBefore(queue, now + 1), all);
}

// Ids filed by hash come back for that hash; removals take one pairing, the next id filed under
// the hash takes the first place, and unknown pairings change nothing.
TEST(ContentHashIndex, FilesIdsByHashAndTakesOnePairingOut)
{
    const ContentHash a(QStringLiteral("a").repeated(64));
    const ContentHash b(QStringLiteral("b").repeated(64));
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid(), three = QUuid::createUuid();
    const auto ids = [](const ContentHashIndex& index, const ContentHash& hash) {
        std::set<QUuid> found;
        index.forEachCandidate(hash, [&found](const QUuid& id) { found.insert(id); });
        return found;
    };
    ContentHashIndex index;
    index.insert(a, one);
    index.insert(a, two);
    index.insert(b, three);
    EXPECT_EQ(ids(index, a), (std::set<QUuid>{one, two}));
    EXPECT_EQ(ids(index, b), (std::set<QUuid>{three}));

    index.remove(a, three); // not filed under a
    index.remove(b, one);
    EXPECT_EQ(index.size(), 3);
    index.remove(a, one); // the first place goes to the other
    EXPECT_EQ(ids(index, a), (std::set<QUuid>{two}));
    index.insert(a, one);
    index.remove(a, one); // from the side table
    EXPECT_EQ(ids(index, a), (std::set<QUuid>{two}));
    index.remove(a, two);
    EXPECT_TRUE(ids(index, a).empty());
    EXPECT_EQ(ids(index, b), (std::set<QUuid>{three}));
    index.clear();
    EXPECT_EQ(index.size(), 0);
}
