/*
 * Tracks a fixed number of slots that tasks take and give back. A task in acquire() either takes a
 * free slot, is refused, or leaves a callback in the queue and stays suspended. Releasing a Guard
 * leads to give_back(), which wakes the longest waiter. Guards hold a plain pointer, so the
 * AsyncSlots object must outlive them.
 */
#include "common/async_slots.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>

namespace dorva {

void AsyncSlots::Guard::release() {
    if (owner_) {
        owner_->give_back();
        owner_ = nullptr;
    }
}

asio::awaitable<std::optional<AsyncSlots::Guard>> AsyncSlots::acquire() {
    bool granted = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this](auto handler) {
            // Handlers are move-only; the waiting task resumes on its own executor, never inside the caller's stack.
            auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
            auto resume = [waiting](bool granted) {
                auto executor = asio::get_associated_executor(*waiting);
                asio::post(executor, [waiting, granted]() mutable { std::move (*waiting)(granted); });
            };
            std::unique_lock guard(state_);
            if (free_ > 0) {
                --free_;
                guard.unlock();
                return resume(true);
            }
            // With 2 slots and a limit of 1, a third task queues and a fourth gets nullopt.
            if (waiters_.size() >= max_waiting_) {
                guard.unlock();
                return resume(false);
            }
            waiters_.push_back(std::move(resume));
        },
        asio::use_awaitable);
    if (!granted) co_return std::nullopt;
    co_return Guard(this);
}

std::size_t AsyncSlots::waiting() const {
    std::lock_guard guard(state_);
    return waiters_.size();
}

void AsyncSlots::give_back() {
    std::function<void(bool)> next;
    {
        std::lock_guard guard(state_);
        if (waiters_.empty()) {
            // The count grows only when nobody waits. On a hand-over it stays at 0, so a newcomer
            // cannot overtake the queue.
            ++free_;
            return;
        }
        // The slot passes straight to the next waiter.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next(true);
}

}  // namespace dorva
