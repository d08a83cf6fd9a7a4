#include "Features/ClipboardHistory/OpenActionRow.h"

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace std::chrono_literals;

// After a recorded close, the same card's toggle is held back for strictly less than 0.25 s;
// another card, or a row closed without a record, is not.
TEST(OpenActionRowTest, ReopenGuardIsAStrictQuarterSecondForTheClosedCard)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    struct Case {
        std::chrono::milliseconds after;
        bool sameCard;
        bool heldBack;
    };
    const Case cases[] = {
        {0ms, true, true}, {240ms, true, true}, {249ms, true, true}, {250ms, true, false}, {400ms, true, false},
        {0ms, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.after.count()) + (c.sameCard ? " ms, same card" : " ms, another card"));
        OpenActionRow row;
        const std::chrono::milliseconds closedAt = 10s;
        ASSERT_TRUE(row.set(row.toggled(a)));
        EXPECT_EQ(row.id(), a);
        ASSERT_TRUE(row.recordClose(closedAt));
        ASSERT_TRUE(row.set(std::nullopt));
        EXPECT_EQ(row.lastClosedId(), a);
        EXPECT_EQ(row.isHeldBack(c.sameCard ? a : b, closedAt + c.after), c.heldBack);
    }

    OpenActionRow row;
    EXPECT_FALSE(row.recordClose(0ms)) << "nothing open, nothing recorded";
    EXPECT_FALSE(row.isHeldBack(a, 0ms));
    row.set(a);
    EXPECT_EQ(row.toggled(a), std::nullopt) << "the open card's toggle closes it";
    EXPECT_EQ(row.toggled(b), b);
    EXPECT_FALSE(row.set(a));
    row.set(row.toggled(a)); // closed by its toggle: not recorded
    EXPECT_FALSE(row.isHeldBack(a, 0ms));
    EXPECT_EQ(row.lastClosedId(), std::nullopt);
}
