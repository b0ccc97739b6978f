#pragma once
#include <chrono>
#include <cstdint>

namespace dorva {

inline std::uint64_t unix_millis_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace dorva
