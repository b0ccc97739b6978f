#pragma once
// Waits on a condition instead of the clock: polls until it holds, at most
// `bound` (10 s unless told), and says whether it came.
#include <chrono>
#include <functional>
#include <thread>

namespace dorva::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace dorva::testing
