#include "common/async_mutex.h"

#include <algorithm>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace dorva {

namespace {

// Resumes a waiting task on its own executor, never inside the caller's stack.
template <class Handler>
std::function<void(bool)> resumer(Handler handler) {
    // Handlers are move-only; keep this one behind a shared pointer.
    auto waiting = std::make_shared<Handler>(std::move(handler));
    return [waiting](bool granted) {
        auto executor = asio::get_associated_executor(*waiting);
        asio::post(executor, [waiting, granted]() mutable { std::move (*waiting)(granted); });
    };
}

}  // namespace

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
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this](auto handler) {
            auto resume = resumer(std::move(handler));
            std::unique_lock guard(state_);
            if (!held_) {
                held_ = true;
                guard.unlock();
                resume(true);
                return;
            }
            waiters_.push_back(std::make_shared<Waiter>(Waiter{std::move(resume), {}}));
        },
        asio::use_awaitable);
    co_return Guard(this);
}

asio::awaitable<std::optional<AsyncMutex::Guard>> AsyncMutex::lock_within(std::chrono::milliseconds limit) {
    // The timer lives on a strand so that its wait and its cancellation never overlap.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto timer = std::make_shared<asio::steady_timer>(strand, limit);
    auto waiter = std::make_shared<Waiter>();
    waiter->granted = [strand, timer] { asio::post(strand, [timer] { timer->cancel(); }); };
    // The initiation captures only pointers: g++ 12 destroys a temporary of a
    // co_await expression twice, so it must own nothing.
    std::shared_ptr<Waiter>* waiter_slot = &waiter;
    std::shared_ptr<asio::steady_timer>* timer_slot = &timer;
    bool granted = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this, waiter_slot, timer_slot](auto handler) {
            std::shared_ptr<Waiter> queued = *waiter_slot;
            queued->resume = resumer(std::move(handler));
            std::unique_lock guard(state_);
            if (!held_) {
                held_ = true;
                guard.unlock();
                queued->resume(true);
                return;
            }
            waiters_.push_back(queued);
            // Started under the state lock, so a grant (and its cancel) can only come after it.
            (*timer_slot)->async_wait([this, queued](const std::error_code& ec) {
                if (!ec) give_up(queued);
            });
        },
        asio::use_awaitable);
    if (!granted) co_return std::nullopt;
    co_return Guard(this);
}

void AsyncMutex::give_up(const std::shared_ptr<Waiter>& waiter) {
    {
        std::lock_guard guard(state_);
        auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
        if (it == waiters_.end()) return;  // granted just before the time ran out
        waiters_.erase(it);
    }
    waiter->resume(false);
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

std::size_t AsyncMutex::waiting() const {
    std::lock_guard guard(state_);
    return waiters_.size();
}

void AsyncMutex::unlock() {
    std::shared_ptr<Waiter> next;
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
    if (next->granted) next->granted();
    next->resume(true);
}

}  // namespace dorva
