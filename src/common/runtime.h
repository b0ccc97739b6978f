#pragma once
// The process-wide multi-threaded task runtime: command bodies and background
// tasks run here as coroutines; blocking work goes to a separate pool so it
// never starves the tasks.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace dorva::runtime {

asio::thread_pool& tasks();
asio::thread_pool& blocking_pool();

// Starts a detached task; an exception escaping it is logged, never rethrown.
void spawn(std::function<asio::awaitable<void>()> task, std::string what = "task");

// Suspends the calling task (not its thread) for the given time.
asio::awaitable<void> sleep_for(std::chrono::milliseconds delay);

// Runs a blocking function on the blocking pool and resumes with its result,
// which need not have a default value (Status, Outcome). Only a pointer to the
// function crosses into the pool's coroutine: g++ 12 destroys a coroutine
// lambda's owning captures twice. The function stays alive because the
// caller's full expression lasts across the await.
template <class F>
auto run_blocking(F&& fn) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto* target = &fn;
    if constexpr (std::is_void_v<R>) {
        co_await asio::co_spawn(
            blocking_pool(),
            [target]() -> asio::awaitable<void> {
                (*target)();
                co_return;
            },
            asio::use_awaitable);
    } else {
        auto result = co_await asio::co_spawn(
            blocking_pool(), [target]() -> asio::awaitable<std::optional<R>> { co_return std::optional<R>((*target)()); },
            asio::use_awaitable);
        co_return std::move(*result);
    }
}

// Runs a task to completion on a runtime of its own, created and shut down
// on the calling (plain) thread.
void run_on_own_runtime(std::function<asio::awaitable<void>()> task);

}  // namespace dorva::runtime
