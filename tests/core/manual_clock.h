#pragma once
// A clock for the fallbacks' fixed delays that moves only when told to. A
// sleeping thread or a paused task wakes once the clock has been advanced past
// its deadline; in auto mode every wait jumps the clock straight to its end.
#include <asio/async_result.hpp>
#include <asio/associated_executor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
        ++sleepers_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= deadline; });
        --sleepers_;
        changed_.notify_all();
    }

    asio::awaitable<void> pause(std::chrono::milliseconds delay) override {
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this, delay](auto handler) {
                auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
                auto wake = [waiting] {
                    auto executor = asio::get_associated_executor(*waiting);
                    asio::post(executor, [waiting]() mutable { std::move (*waiting)(); });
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
        return changed_.wait_for(lock, 10s, [&] { return sleepers_ + static_cast<int>(paused_.size()) >= count; });
    }

    std::chrono::milliseconds now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }

private:
    struct Paused {
        std::chrono::milliseconds deadline;
        std::function<void()> wake;
    };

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
    int sleepers_ = 0;
    std::vector<Paused> paused_;
};

}  // namespace core_test
