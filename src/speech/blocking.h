#pragma once
// runtime::run_blocking for results that have no default value (Status, Outcome).
#include <optional>
#include <type_traits>

#include "common/runtime.h"

namespace dorva::speech {

template <class F>
auto on_blocking_pool(F fn) -> asio::awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto result = co_await runtime::run_blocking([fn = std::move(fn)]() mutable { return std::optional<R>(fn()); });
    co_return std::move(*result);
}

}  // namespace dorva::speech
