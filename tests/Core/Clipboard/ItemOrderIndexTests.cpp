#include "Core/Clipboard/ItemOrderIndex.h"

#include <gtest/gtest.h>

#include <random>

using namespace pastrelo;

// The index against a plain list, through many placements (so the stamps are renumbered
// several times) and removals at random rows.
TEST(ItemOrderIndex, AgreesWithAPlainList)
{
    std::mt19937 rng(11);
    QList<QUuid> list; // newest first
    for (int i = 0; i < 40; ++i)
        list.append(QUuid::createUuid());
    ItemOrderIndex index;
    index.rebuild(list);

    for (int step = 0; step < 20000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (op < 5 && !list.isEmpty()) { // an existing entry to the top
            const qsizetype row = std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(rng);
            const QUuid id = list.takeAt(row);
            list.prepend(id);
            index.placeOnTop(id);
        } else if (op < 8 || list.isEmpty()) { // a new entry
            list.prepend(QUuid::createUuid());
            index.placeOnTop(list.first());
        } else {
            const qsizetype row = std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(rng);
            index.remove(list.takeAt(row));
        }
        ASSERT_EQ(index.size(), list.size());
        if (step % 97 == 0 || list.size() < 5) {
            for (qsizetype row = 0; row < list.size(); ++row)
                ASSERT_EQ(index.rowOf(list[row]), row) << "step " << step;
        }
    }
    EXPECT_EQ(index.rowOf(QUuid::createUuid()), std::nullopt);
    index.remove(QUuid::createUuid()); // unknown: no effect
    EXPECT_EQ(index.size(), list.size());
}
