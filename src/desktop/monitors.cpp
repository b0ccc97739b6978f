/*
 * Reads the connected monitors from the shell, with the primary monitor as a stand-by, and watches
 * how their number changes. A cached call returns a recent list when it has one and otherwise
 * makes a fresh reading. Each successful fresh reading is compared with LAST_MONITOR_COUNT, and a
 * drop to a single monitor may mark a restart as pending. The cache is guarded by its own lock,
 * the replaceable clock by a mutex.
 */
#include "desktop/monitors.h"

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/guarded.h"
#include "common/log.h"

namespace dorva::desktop {

using namespace std::chrono_literals;

namespace {

// Readings younger than this are reused, which spares callers the pause and the shell query.
constexpr auto kCacheLifetime = 1000ms;

struct CachedReading {
    std::chrono::steady_clock::time_point taken;
    MonitorList monitors;
};

// Never destroyed: detached threads may still read it while the process ends.
Guarded<std::optional<CachedReading>>& MONITOR_CACHE() {
    static auto* cache = new Guarded<std::optional<CachedReading>>();
    return *cache;
}

// Created at first use and not freed, like the cache, so that a thread still running at exit finds
// it intact.
std::mutex& clock_mutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
MonitorClock& clock_override() {
    static auto* clock = new MonitorClock();
    return *clock;
}

std::chrono::steady_clock::time_point now() {
    // The replacement clock runs while this mutex is held, so it must not call set_monitor_clock:
    // std::mutex is not recursive and the call would block on itself.
    std::lock_guard lock(clock_mutex());
    return clock_override() ? clock_override()() : std::chrono::steady_clock::now();
}

// The restart advice for a drop in the count (the other changes only log).
void note_reduction(std::uint64_t last, std::uint64_t n) {
    log::out("➖ Monitor configuration reduced: " + std::to_string(last) + " → " + std::to_string(n) +
             " monitors (monitor disconnected)");
    // Going from 3 to 1 or from 2 to 1 passes on; 3 to 2 stops here, and so does a drop to 0.
    if (last < 2 || n != 1 || !AUTO_RESTART_ENABLED.load()) return;
    log::out("🚨 CRITICAL TRANSITION: Dual→Single monitor detected - this causes WebView2 corruption");
    if (RESTART_NOTIFICATION_SHOWN.load()) {
        log::out("ℹ️ Restart notification already shown, skipping duplicate");
        return;
    }
    log::out("🔄 Triggering restart notification for WebView2 corruption prevention");
    // Only the pending mark is set. Nothing is sent from here, and RESTART_NOTIFICATION_SHOWN
    // stays as it was.
    RESTART_PENDING.store(true);
    log::out("📢 Restart notification will be triggered via monitor-change event");
}

// Used when the shell could not list the screens at all. It answers with the primary monitor
// alone, or fails with that lookup's error when there is none.
Outcome<MonitorList> after_failed_enumeration() {
    log::out("❌ EnumDisplayMonitors failed - trying primary monitor fallback");
    Outcome<MonitorRect> primary = get_primary_monitor();
    if (!primary)
        return Outcome<MonitorList>::fail("Failed to enumerate monitors and get primary fallback: " + primary.error());
    log::out("✅ Using primary monitor fallback after enumeration failure: " + to_string(primary.value()));
    // The restart advice is left alone: a failed reading proves no unplugging.
    std::uint64_t last = LAST_MONITOR_COUNT.load();
    if (last == 0) {
        log::out("🆕 First monitor enumeration (fallback): 1 monitor detected");
        LAST_MONITOR_COUNT.store(1);
    } else if (last != 1) {
        log::out("⚠️ Monitor configuration forced to 1 monitor (enumeration failed, previous: " +
                 std::to_string(last) + ")");
        // The count now matches the one-entry list returned below, so a later reading of two
        // monitors is logged as an expansion.
        LAST_MONITOR_COUNT.store(1);
    }
    return Outcome<MonitorList>::ok({primary.value()});
}

}  // namespace

std::string to_string(const MonitorRect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

Outcome<MonitorRect> get_primary_monitor() {
    const auto fail = [] { return Outcome<MonitorRect>::fail("Failed to get primary monitor dimensions"); };
    Outcome<std::vector<shell::Screen>> screens = shell::current().screens();
    if (!screens) return fail();
    for (const shell::Screen& screen : screens.value()) {
        if (!screen.primary) continue;
        // The first screen marked primary decides: when its size is unusable the lookup fails and
        // does not try the rest.
        if (screen.width <= 0 || screen.height <= 0) return fail();
        log::out("📺 Primary monitor: " + std::to_string(screen.width) + "x" + std::to_string(screen.height));
        // The position is given as (0, 0) without looking at the screen's own x and y, unlike in
        // the full enumeration.
        return Outcome<MonitorRect>::ok({0, 0, screen.width, screen.height});
    }
    return fail();
}

void record_enumerated_monitor(const shell::Screen& screen, MonitorList& list) {
    // A screen without a positive width and height is left out, so it does not count as a monitor
    // either.
    if (screen.width <= 0 || screen.height <= 0) return;
    log::out("📺 Found monitor: " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + " at (" +
             std::to_string(screen.x) + ", " + std::to_string(screen.y) + ")");
    list.push_back({screen.x, screen.y, screen.width, screen.height});
}

Outcome<MonitorList> enumerate_monitors_fresh() {
    log::out("🔍 Starting fresh monitor enumeration...");
    // A blocking pause: it holds the calling thread for 10 ms on each fresh reading.
    std::this_thread::sleep_for(10ms);
    Outcome<std::vector<shell::Screen>> screens = shell::current().screens();
    if (!screens) return after_failed_enumeration();

    MonitorList monitors;
    for (const shell::Screen& screen : screens.value()) record_enumerated_monitor(screen, monitors);
    // Reached when the query worked but gave no usable screen. If the primary lookup fails as
    // well, the call still succeeds with an empty list and the count becomes 0, so callers must be
    // ready for no monitors.
    if (monitors.empty()) {
        log::out("⚠️ No monitors found during enumeration - this may indicate monitor configuration change");
        log::out("🔧 Attempting to get primary monitor as fallback");
        if (Outcome<MonitorRect> primary = get_primary_monitor(); primary) {
            monitors.push_back(primary.value());
            log::out("✅ Added primary monitor as fallback: " + to_string(primary.value()));
        } else {
            log::out("❌ Failed to get primary monitor fallback: " + primary.error());
        }
    }

    const std::uint64_t n = monitors.size();
    const std::uint64_t last = LAST_MONITOR_COUNT.load();
    log::out("📺 Total monitors found: " + std::to_string(n) + " (after fallback handling)");
    // An equal count is taken as unchanged, even if a monitor was swapped or moved; the returned
    // list still has the new positions.
    if (n == last) {
        log::out("✅ Monitor configuration stable: " + std::to_string(n) + " monitors (no change)");
        return Outcome<MonitorList>::ok(std::move(monitors));
    }
    // Zero stands for "nothing counted yet", so it has to be tested before the comparison, which
    // would call it an expansion.
    if (last == 0) {
        log::out("🆕 First monitor enumeration: " + std::to_string(n) + " monitors detected");
    } else if (n > last) {
        log::out("➕ Monitor configuration expanded: " + std::to_string(last) + " → " + std::to_string(n) +
                 " monitors (monitor connected)");
    } else {
        note_reduction(last, n);
    }
    LAST_MONITOR_COUNT.store(n);
    return Outcome<MonitorList>::ok(std::move(monitors));
}

Outcome<MonitorList> enumerate_monitors_cached() {
    // Taken before the reading, so the time an enumeration needs counts towards the entry's age.
    const auto started = now();
    {
        // The block ends the read lock before the fresh reading, which can be slow, and before the
        // cache is locked for writing. Two callers that both miss may each enumerate. An entry
        // aged 999 ms is still used, one aged 1000 ms is not.
        auto cache = MONITOR_CACHE().read();
        if (*cache && std::chrono::duration_cast<std::chrono::milliseconds>(started - (*cache)->taken) < kCacheLifetime)
            return Outcome<MonitorList>::ok((*cache)->monitors);
    }
    Outcome<MonitorList> fresh = enumerate_monitors_fresh();
    // A failure is not stored, so the next call tries again at once.
    if (!fresh) return fresh;
    *MONITOR_CACHE().lock() = CachedReading{started, fresh.value()};
    return fresh;
}

void set_monitor_clock(MonitorClock clock) {
    std::lock_guard lock(clock_mutex());
    // An empty function brings back the steady clock, since now() tests it before the call.
    clock_override() = std::move(clock);
}

// Drops the stored list only; LAST_MONITOR_COUNT stays, so the next reading is still compared with
// the earlier count.
void clear_monitor_cache() { MONITOR_CACHE().lock()->reset(); }

}  // namespace dorva::desktop
