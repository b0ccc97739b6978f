#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "common/async_slots.h"
#include "support/eventually.h"
#include "support/spawn_future.h"

using namespace dorva;
using namespace std::chrono_literals;

using dorva::testing::eventually;

TEST(AsyncSlots, AtMostTheSlotsAreHeldWaitersGoInArrivalOrderAndAFullQueueIsRefused) {
    asio::thread_pool pool(2);  // fewer threads than tasks: waiting must not hold a thread
    AsyncSlots slots(2, 3);
    std::mutex m;
    std::vector<int> order;  // tasks in the order they got a slot
    std::vector<int> refused;
    std::vector<std::optional<AsyncSlots::Guard>> held;  // released by the test
    auto task = [&](int id) -> asio::awaitable<void> {
        auto guard = co_await slots.acquire();
        std::lock_guard lock(m);
        if (!guard) {
            refused.push_back(id);
            co_return;
        }
        order.push_back(id);
        held.push_back(std::move(guard));
    };
    std::vector<std::future<void>> done;
    for (int id = 0; id < 7; ++id) {
        done.push_back(dorva::testing::spawn_future(pool, task(id)));
        // One at a time, so that arrival order is the test's.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(m);
            return order.size() + refused.size() + slots.waiting() == std::size_t(id + 1);
        }));
    }
    {
        std::lock_guard lock(m);
        EXPECT_EQ(order, (std::vector<int>{0, 1}));
        EXPECT_EQ(refused, (std::vector<int>{5, 6}));
        EXPECT_EQ(slots.waiting(), 3u);
    }
    // Each slot given back goes to the longest waiting task.
    for (std::size_t released = 0; released < 3; ++released) {
        {
            std::lock_guard lock(m);
            held[released]->release();
        }
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(m);
            return order.size() == 3 + released;
        }));
    }
    for (auto& f : done) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    std::lock_guard lock(m);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(slots.waiting(), 0u);
    held.clear();
    // All given back: two free slots again, taken at once.
    auto again = dorva::testing::spawn_future(pool, [&]() -> asio::awaitable<int> {
        auto a = co_await slots.acquire();
        auto b = co_await slots.acquire();
        co_return int(bool(a)) + int(bool(b));
    });
    ASSERT_EQ(again.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(again.get(), 2);
}
