#include "Platform/DeadlineCall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace pastrelo;
using namespace std::chrono_literals;

TEST(DeadlineCall, ReturnsTheResultOrAbandonsAHungCallAtTheDeadline)
{
    EXPECT_EQ(callWithDeadline<int>([] { return 42; }, 2s), 42);

    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<int> hung = callWithDeadline<int>(
        [released, finished] {
            released.wait();
            finished->store(true);
            return 1;
        },
        100ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(hung);
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 5s);
    EXPECT_FALSE(finished->load());

    // The abandoned worker still owns what it uses and ends cleanly once it can.
    release->set_value();
    for (int i = 0; i < 200 && !finished->load(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(finished->load());
}
