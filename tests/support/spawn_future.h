#pragma once
// Starts a task on an executor and hands its result over in a std::future.
// asio::use_future would complete the future from asio's global system
// context, whose threads may still be signalling when main returns and the
// exit's destructors tear that context down; this completes it on the
// executor's own thread instead.
#include <asio/co_spawn.hpp>
#include <concepts>
#include <exception>
#include <future>
#include <memory>
#include <type_traits>

namespace dorva::testing {

template <class Executor, class T>
std::future<T> spawn_future(Executor&& executor, asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(std::forward<Executor>(executor), std::move(task), [promise](std::exception_ptr error) {
            if (error)
                promise->set_exception(error);
            else
                promise->set_value();
        });
    } else {
        asio::co_spawn(std::forward<Executor>(executor), std::move(task), [promise](std::exception_ptr error, T value) {
            if (error)
                promise->set_exception(error);
            else
                promise->set_value(std::move(value));
        });
    }
    return future;
}

// The same for a coroutine function, which lives in the task's frame as long
// as the task runs (its captures are often references to the test's locals).
template <class Executor, class Function>
requires std::invocable<Function&>
auto spawn_future(Executor&& executor, Function function) {
    using T = typename std::invoke_result_t<Function&>::value_type;
    return spawn_future(std::forward<Executor>(executor),
                        [](Function kept) -> asio::awaitable<T> { co_return co_await kept(); }(std::move(function)));
}

}  // namespace dorva::testing
