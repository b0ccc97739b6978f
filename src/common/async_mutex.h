#pragma once
// A single-permit lock for tasks: waiting suspends the task, not its thread.
// Waiters are served in arrival order.
#include <asio/awaitable.hpp>
#include <deque>
#include <functional>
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

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* owner) : owner_(owner) {}
        AsyncMutex* owner_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    asio::awaitable<Guard> lock();
    // Fails at once (nullopt) when the lock is held.
    std::optional<Guard> try_lock();
    bool is_locked() const;

private:
    void unlock();

    mutable std::mutex state_;
    bool held_ = false;
    std::deque<std::function<void()>> waiters_;
};

}  // namespace dorva
