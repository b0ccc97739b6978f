/*
 * Owns the two process-wide thread pools and starts coroutines on them. spawn() and
 * run_on_own_runtime() both pass an escaped exception to log_escape(), so neither reports failure
 * to its caller.
 */
#include "common/runtime.h"

#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <algorithm>
#include <exception>
#include <thread>

#include "common/log.h"

namespace dorva::runtime {

namespace {
// hardware_concurrency() may return 0 when the count is unknown; the floor of 4 covers that.
std::size_t worker_count() { return std::max(4u, std::thread::hardware_concurrency()); }

void log_escape(const std::string& what, std::exception_ptr error) {
    // The completion handler also runs after a normal end, with a null pointer.
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::out("❌ " + what + " failed: " + e.what());
    } catch (...) {
        log::out("❌ " + what + " failed");
    }
}
}  // namespace

// Both pools live until the process ends and are never destroyed: a task still
// under way at exit would otherwise post into a pool whose destructor runs.
asio::thread_pool& tasks() {
    static auto& pool = *new asio::thread_pool(worker_count());
    return pool;
}

asio::thread_pool& blocking_pool() {
    // 4 workers give 8 threads here, 16 give 32.
    static auto& pool = *new asio::thread_pool(std::max<std::size_t>(8, 2 * worker_count()));
    return pool;
}

void spawn(std::function<asio::awaitable<void>()> task, std::string what) {
    asio::co_spawn(tasks(), std::move(task), [what = std::move(what)](std::exception_ptr e) { log_escape(what, e); });
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

void run_on_own_runtime(std::function<asio::awaitable<void>()> task) {
    asio::thread_pool own(2);
    asio::co_spawn(own, std::move(task), [](std::exception_ptr e) { log_escape("background task", e); });
    // Blocks the calling thread until the task has ended, so a coroutine on a shared pool would
    // hold up its worker here.
    own.join();
}

}  // namespace dorva::runtime
