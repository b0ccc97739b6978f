#include "common/async_mutex.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>

namespace dorva {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = other.owner_;
        other.owner_ = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::release() {
    if (owner_) {
        owner_->unlock();
        owner_ = nullptr;
    }
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) {
            std::unique_lock guard(state_);
            if (!held_) {
                held_ = true;
                guard.unlock();
                asio::post(std::move(handler));
                return;
            }
            // Handlers are move-only; keep this one behind a shared pointer.
            auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
            waiters_.push_back([waiting] { asio::post(std::move(*waiting)); });
        },
        asio::use_awaitable);
    co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
    std::lock_guard guard(state_);
    if (held_) return std::nullopt;
    held_ = true;
    return Guard(this);
}

bool AsyncMutex::is_locked() const {
    std::lock_guard guard(state_);
    return held_;
}

void AsyncMutex::unlock() {
    std::function<void()> next;
    {
        std::lock_guard guard(state_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // The permit passes straight to the next waiter.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next();
}

}  // namespace dorva
