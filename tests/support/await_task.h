#pragma once
// Runs a task on the process-wide runtime and waits for its result.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <optional>
#include <type_traits>

#include "common/runtime.h"

namespace dorva::testing {

namespace detail {
template <class T>
asio::awaitable<std::optional<T>> wrapped(asio::awaitable<T> task) {
    co_return co_await std::move(task);
}
}  // namespace detail

template <class T>
T await_task(asio::awaitable<T> task) {
    if constexpr (std::is_void_v<T> || std::is_default_constructible_v<T>) {
        return asio::co_spawn(runtime::tasks(), std::move(task), asio::use_future).get();
    } else {
        // A result without a default value (Status, Outcome) travels in an optional.
        return std::move(*asio::co_spawn(runtime::tasks(), detail::wrapped(std::move(task)), asio::use_future).get());
    }
}

}  // namespace dorva::testing
