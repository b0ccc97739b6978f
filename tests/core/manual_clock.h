#pragma once
// A clock for the fallbacks' fixed delays that moves only when told to. A
// sleeping thread or a paused task wakes once the clock has been advanced past
// its deadline; in auto mode every wait jumps the clock straight to its end.
// What has not happened by a deadline is shown by the waits still pending and
// by letting the woken tasks settle, never by sleeping real time.
#include <asio/async_result.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "core/fallback_timing.h"

namespace core_test {

using namespace std::chrono_literals;

class ManualClock : public dorva::core::FallbackClock {
public:
    void set_auto_advance(bool on) {
        std::lock_guard lock(mutex_);
        auto_ = on;
    }

    void sleep(std::chrono::milliseconds delay) override {
        std::unique_lock lock(mutex_);
        const auto deadline = now_ + delay;
        if (auto_) {
            advance_to(deadline, lock);
            return;
        }
        auto asleep = sleeping_.insert(deadline);
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= deadline; });
        sleeping_.erase(asleep);
        changed_.notify_all();
    }

    asio::awaitable<void> pause(std::chrono::milliseconds delay) override {
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this, delay](auto handler) {
                auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
                auto wake = [settling = settling_, waiting] {
                    settling->woke();
                    auto executor = asio::get_associated_executor(*waiting);
                    asio::post(executor, [settling, waiting]() mutable {
                        // The task runs on from here to its next wait or its end before the call returns.
                        std::move (*waiting)();
                        settling->ran_on();
                    });
                };
                std::unique_lock lock(mutex_);
                const auto deadline = now_ + delay;
                if (auto_) {
                    advance_to(deadline, lock);
                    wake();
                    return;
                }
                paused_.push_back({deadline, std::move(wake)});
                changed_.notify_all();
            },
            asio::use_awaitable);
    }

    // Moves the clock on, waking every wait whose deadline has come.
    void advance(std::chrono::milliseconds by) {
        std::unique_lock lock(mutex_);
        advance_to(now_ + by, lock);
    }

    // Blocks until `count` threads sleep or tasks pause on the clock (at most 10 s).
    bool wait_for_waiters(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return waiting(lock) >= count; });
    }

    // The sleeps and pauses whose deadline has not come yet.
    int pending() const {
        std::unique_lock lock(mutex_);
        return waiting(lock);
    }

    // Blocks until every task the clock woke has run on to its next wait or
    // its end (at most 10 s): what it did by then is all it does.
    bool settle() { return settling_->settle(); }

    std::chrono::milliseconds now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }

private:
    // Shared with the wakes posted to the tasks, which may run after the clock is gone.
    class Settling {
    public:
        void woke() {
            std::lock_guard lock(mutex_);
            ++woken_;
        }
        void ran_on() {
            std::lock_guard lock(mutex_);
            ++ran_on_;
            changed_.notify_all();
        }
        bool settle() {
            std::unique_lock lock(mutex_);
            return changed_.wait_for(lock, 10s, [&] { return ran_on_ == woken_; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        int woken_ = 0;
        int ran_on_ = 0;
    };

    struct Paused {
        std::chrono::milliseconds deadline;
        std::function<void()> wake;
    };

    int waiting(const std::unique_lock<std::mutex>&) const {
        // A sleeper past its deadline is on its way out.
        const auto due = sleeping_.upper_bound(now_);
        return static_cast<int>(std::distance(due, sleeping_.end()) + paused_.size());
    }

    void advance_to(std::chrono::milliseconds to, std::unique_lock<std::mutex>& lock) {
        if (to > now_) now_ = to;
        std::vector<std::function<void()>> due;
        for (auto it = paused_.begin(); it != paused_.end();) {
            if (it->deadline <= now_) {
                due.push_back(std::move(it->wake));
                it = paused_.erase(it);
            } else {
                ++it;
            }
        }
        changed_.notify_all();
        lock.unlock();
        for (auto& wake : due) wake();
        lock.lock();
    }

    bool auto_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::milliseconds now_{0};
    std::multiset<std::chrono::milliseconds> sleeping_;  // the sleepers' deadlines
    std::vector<Paused> paused_;
    std::shared_ptr<Settling> settling_ = std::make_shared<Settling>();
};

}  // namespace core_test
