#pragma once
#include <atomic>
#include <cstdint>

namespace dorva::desktop {

// How many monitors the last fresh enumeration counted (0 before the first).
inline std::atomic<std::uint64_t> LAST_MONITOR_COUNT{0};

}  // namespace dorva::desktop
