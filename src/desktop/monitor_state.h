#pragma once
// The monitor count and the restart advice: plain atomics, read and written
// without a lock; none of them is kept across runs.
#include <atomic>
#include <cstdint>

namespace dorva::desktop {

// How many monitors the last fresh enumeration counted (0 before the first).
inline std::atomic<std::uint64_t> LAST_MONITOR_COUNT{0};
// Whether a drop to one monitor marks a restart as pending (on at every start).
inline std::atomic<bool> AUTO_RESTART_ENABLED{true};
// A drop from two or more monitors to one was seen and not yet dismissed.
inline std::atomic<bool> RESTART_PENDING{false};
// The restart notice went out, was dismissed or the restart began: never again this run.
inline std::atomic<bool> RESTART_NOTIFICATION_SHOWN{false};

}  // namespace dorva::desktop
