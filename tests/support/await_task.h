#pragma once
// Runs a task on the process-wide runtime and waits for its result.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "common/runtime.h"

namespace dorva::testing {

template <class T>
T await_task(asio::awaitable<T> task) {
    return asio::co_spawn(runtime::tasks(), std::move(task), asio::use_future).get();
}

}  // namespace dorva::testing
