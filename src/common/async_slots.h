#pragma once
// A fixed number of slots for tasks, with a bounded queue: waiting suspends
// the task, not its thread; waiters are served in arrival order, and a task
// that finds the queue full is refused at once.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace dorva {

class AsyncSlots {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        friend class AsyncSlots;
        explicit Guard(AsyncSlots* owner) : owner_(owner) {}
        AsyncSlots* owner_;
    };

    AsyncSlots(std::size_t slots, std::size_t max_waiting) : free_(slots), max_waiting_(max_waiting) {}
    AsyncSlots(const AsyncSlots&) = delete;
    AsyncSlots& operator=(const AsyncSlots&) = delete;

    // A slot once one is free; nullopt at once when `max_waiting` tasks already wait.
    asio::awaitable<std::optional<Guard>> acquire();
    std::size_t waiting() const;

private:
    void give_back();

    mutable std::mutex state_;
    std::size_t free_;
    const std::size_t max_waiting_;
    std::deque<std::function<void(bool granted)>> waiters_;
};

}  // namespace dorva
