#pragma once
// A single-permit lock for tasks: waiting suspends the task, not its thread.
// Waiters are served in arrival order.
#include <asio/awaitable.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dorva {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();
        bool holds(const AsyncMutex& lock) const { return owner_ == &lock; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* owner) : owner_(owner) {}
        AsyncMutex* owner_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    asio::awaitable<Guard> lock();
    // Waits at most `limit`; nullopt when the lock was not free by then (the
    // place in the queue is given up).
    asio::awaitable<std::optional<Guard>> lock_within(std::chrono::milliseconds limit);
    // Fails at once (nullopt) when the lock is held.
    std::optional<Guard> try_lock();
    bool is_locked() const;
    // Tasks queued for the permit now.
    std::size_t waiting() const;

private:
    struct Waiter {
        std::function<void(bool granted)> resume;  // posts the waiting task's continuation
        std::function<void()> granted;             // stops a bounded wait's timer
    };
    void unlock();
    void give_up(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex state_;
    bool held_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace dorva
