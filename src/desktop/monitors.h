#pragma once
// The monitors as the popups are placed on them: the shell's screens in
// physical pixels, the primary screen as the fallback, a reading kept for
// 1000 ms, and the remembered count with its change rules (monitor_state.h).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/status.h"
#include "desktop/monitor_state.h"
#include "shell/shell.h"

namespace dorva::desktop {

// One monitor's whole rectangle in physical pixels.
struct MonitorRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const MonitorRect&) const = default;
};
using MonitorList = std::vector<MonitorRect>;

// "(x, y, width, height)", as the log lines print a rectangle.
std::string to_string(const MonitorRect& rect);

// The primary screen as (0, 0, width, height), or "Failed to get primary monitor dimensions".
Outcome<MonitorRect> get_primary_monitor();

// Appends one screen to an enumeration's list; a screen without a size is left out.
void record_enumerated_monitor(const shell::Screen& screen, MonitorList& list);

// Reads the monitors now (blocking: a 10 ms pause and the shell's screens).
// Updates LAST_MONITOR_COUNT and may mark a restart as pending; a caller that
// compares counts reads LAST_MONITOR_COUNT before calling.
Outcome<MonitorList> enumerate_monitors_fresh();

// A copy of the last reading while it is younger than 1000 ms, else a fresh one.
Outcome<MonitorList> enumerate_monitors_cached();

// The monotonic clock the cache ages by; tests put in their own (empty: the steady clock).
using MonitorClock = std::function<std::chrono::steady_clock::time_point()>;
void set_monitor_clock(MonitorClock clock);
// Forgets the cached reading (tests).
void clear_monitor_cache();

}  // namespace dorva::desktop
