#pragma once
// Runs a task on the process-wide runtime and waits for its result.
#include <asio/co_spawn.hpp>
#include <optional>
#include <type_traits>

#include "common/runtime.h"
#include "support/spawn_future.h"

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
        return dorva::testing::spawn_future(runtime::tasks(), std::move(task)).get();
    } else {
        // A result without a default value (Status, Outcome) travels in an optional.
        return std::move(*dorva::testing::spawn_future(runtime::tasks(), detail::wrapped(std::move(task))).get());
    }
}

}  // namespace dorva::testing
