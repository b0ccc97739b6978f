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
#include <string>
#include <type_traits>

namespace dorva::runtime {

asio::thread_pool& tasks();
asio::thread_pool& blocking_pool();

// Starts a detached task; an exception escaping it is logged, never rethrown.
void spawn(std::function<asio::awaitable<void>()> task, std::string what = "task");

// Suspends the calling task (not its thread) for the given time.
asio::awaitable<void> sleep_for(std::chrono::milliseconds delay);

// Runs a blocking function on the blocking pool and resumes with its result.
template <class F>
auto run_blocking(F fn) -> asio::awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    co_return co_await asio::co_spawn(
        blocking_pool(), [fn = std::move(fn)]() mutable -> asio::awaitable<R> { co_return fn(); },
        asio::use_awaitable);
}

// Runs a task to completion on a runtime of its own, created and shut down
// on the calling (plain) thread.
void run_on_own_runtime(std::function<asio::awaitable<void>()> task);

}  // namespace dorva::runtime
