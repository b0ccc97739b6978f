/*
 * Exercises AsyncMutex from coroutines on small thread pools and from the test's own thread. A
 * guard owns the permit until it is released or destroyed, and a waiter suspends its coroutine and
 * leaves the thread free. The tests cover exclusion, handing the permit to a waiter, and waits
 * that end by time.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <vector>

#include "common/async_mutex.h"
#include "common/runtime.h"
#include "support/eventually.h"
#include "support/spawn_future.h"

using namespace dorva;
using namespace std::chrono_literals;

TEST(AsyncMutex, TryLockFailsWhileHeldAndSucceedsAfterRelease) {
    AsyncMutex m;
    auto first = m.try_lock();
    ASSERT_TRUE(first);
    // The lock is not recursive: even the thread that holds it is refused.
    EXPECT_FALSE(m.try_lock());
    first->release();
    EXPECT_TRUE(m.try_lock());
}

TEST(AsyncMutex, HoldersNeverOverlapAndWaitersDoNotBlockThreads) {
    // More contending tasks than threads: a lock that blocked threads would deadlock here.
    asio::thread_pool pool(2);
    AsyncMutex m;
    std::atomic<int> inside{0};
    std::atomic<int> max_inside{0};
    std::atomic<int> done{0};
    constexpr int kTasks = 20;
    std::vector<std::future<void>> futures;
    for (int i = 0; i < kTasks; ++i) {
        futures.push_back(dorva::testing::spawn_future(pool, [&]() -> asio::awaitable<void> {
            auto guard = co_await m.lock();
            int now = ++inside;
            int prev = max_inside.load();
            // Raises the recorded maximum to now. A failed exchange reloads prev, so the loop
            // stops once another task has stored a value at least as high.
            while (now > prev && !max_inside.compare_exchange_weak(prev, now)) {}
            // Sleeping while holding the lock gives the other tasks a chance to overlap if
            // exclusion were broken.
            co_await runtime::sleep_for(2ms);
            --inside;
            ++done;
        }));
    }
    // The tasks refer to locals of this test, so they must finish before it returns.
    for (auto& f : futures) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(done.load(), kTasks);
    EXPECT_EQ(max_inside.load(), 1);
    EXPECT_FALSE(m.is_locked());
}

TEST(AsyncMutex, WaiterTakesThePermitWhenTheHolderReleases) {
    asio::thread_pool pool(1);
    AsyncMutex m;
    auto held = m.try_lock();
    std::atomic<bool> acquired{false};
    auto f = dorva::testing::spawn_future(pool, [&]() -> asio::awaitable<void> {
        auto g = co_await m.lock();
        acquired = true;
    });
    // Without this wait, acquired could be false simply because the task had not started yet.
    ASSERT_TRUE(dorva::testing::eventually([&] { return m.waiting() == 1; }));
    EXPECT_FALSE(acquired.load());
    held->release();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(acquired.load());
}

TEST(AsyncMutex, BoundedWaitGivesUpItsPlaceWhenTheTimeRunsOut) {
    asio::thread_pool pool(2);
    AsyncMutex m;
    auto held = m.try_lock();
    auto gave_up = dorva::testing::spawn_future(
        pool, [&]() -> asio::awaitable<bool> { co_return (co_await m.lock_within(30ms)).has_value(); });
    ASSERT_EQ(gave_up.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(gave_up.get());
    // The waiter that timed out must have left the queue, or a later release would count it.
    EXPECT_EQ(m.waiting(), 0u);
    // The permit does not go to the waiter that left: released, the lock is free.
    held->release();
    // Were the permit handed to the waiter that left, nobody would release it and the lock would
    // stay held.
    EXPECT_FALSE(m.is_locked());
}

TEST(AsyncMutex, BoundedWaitTakesThePermitReleasedInTime) {
    asio::thread_pool pool(2);
    AsyncMutex m;
    auto held = m.try_lock();
    auto got = dorva::testing::spawn_future(pool, [&]() -> asio::awaitable<bool> {
        // This bound is longer than the 5 s the test waits for the result, so a timed-out wait
        // cannot pass for a handover.
        auto guard = co_await m.lock_within(10s);
        // Evaluated while guard is still alive, so the lock must read as held.
        co_return guard.has_value() && m.is_locked();
    });
    ASSERT_TRUE(dorva::testing::eventually([&] { return m.waiting() == 1; }));
    held->release();
    ASSERT_EQ(got.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(got.get());
    EXPECT_FALSE(m.is_locked());  // released again when the guard went
    // A free lock is taken at once.
    auto at_once = dorva::testing::spawn_future(
        pool, [&]() -> asio::awaitable<bool> { co_return (co_await m.lock_within(0ms)).has_value(); });
    // A bound of 0 ms is enough, because a free lock needs no waiting.
    EXPECT_TRUE(at_once.get());
}
