#pragma once
// runtime::run_blocking for results without a default value (Status, Outcome).
// The function is passed by reference and only a pointer crosses into the
// pool's coroutine: g++ 12 destroys captured coroutine state twice when the
// captured callable owns memory (a std::string, say).
#include <optional>
#include <type_traits>

#include "common/runtime.h"

namespace dorva::speech {

template <class F>
auto on_blocking_pool(F&& fn) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto* target = &fn;  // alive: the caller's full expression lasts across this await
    auto result = co_await runtime::run_blocking([target] { return std::optional<R>((*target)()); });
    co_return std::move(*result);
}

}  // namespace dorva::speech
