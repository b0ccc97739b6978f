#pragma once
// The wall clock as the back end counts it: whole milliseconds since the Unix epoch.
#include <chrono>
#include <cstdint>

namespace dorva {

// A clock set before the epoch counts as 0.
inline std::uint64_t unix_millis_now() {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace dorva
