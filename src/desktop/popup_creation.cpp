/*
 * Opens recording popups by two paths that share the window options and the recording-state event.
 * show_recording_popup claims POPUP_CREATION_LOCK, refuses duplicates, creates the window, starts
 * a detached fallback timer and only then registers the popup. show_popups_on_all_monitors
 * compares monitor counts, clears away old popups and opens one window per monitor through
 * show_popup_window, without registering them or starting a timer. The timer, the close handler
 * and the clean-ups reset the same visible flag and registry that the first path checks before it
 * creates anything.
 */
#include "desktop/popup_creation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "common/clock.h"
#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/text.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_registry.h"
#include "desktop/restart_notice.h"
#include "state/state.h"

namespace dorva::desktop {

using namespace std::chrono_literals;

namespace {

// Drops the fraction, so 892.5 gives 892. NaN is answered first because clamping cannot bring it
// into range, and casting it or a value outside int32 would be undefined behaviour.
std::int32_t clamp_to_int32(double value) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lo, hi));
}

// Callers add up in 64 bits and narrow only here, so 2147483700 becomes the limit 2147483647
// instead of wrapping to a negative position.
std::int32_t clamp_to_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Allocated once and never freed, like the override below, because detached timer threads may
// still use both while static objects are destroyed at exit.
std::mutex& sleep_mutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
FallbackSleep& sleep_override() {
    static auto* sleep = new FallbackSleep();
    return *sleep;
}
void fallback_sleep(std::chrono::seconds how_long) {
    // Copied under the lock and called after its release, so a sleeping timer blocks neither other
    // timers nor set_fallback_timer_sleep.
    FallbackSleep sleep;
    {
        std::lock_guard lock(sleep_mutex());
        sleep = sleep_override();
    }
    if (sleep) {
        sleep(how_long);
    } else {
        std::this_thread::sleep_for(how_long);
    }
}

std::atomic<int> fallback_timers{0};

// Counted from before the thread starts, so a wait for none running misses no timer.
void start_fallback_timer() {
    ++fallback_timers;
    std::thread([] {
        run_popup_fallback_timer();
        --fallback_timers;
    }).detach();
}

// Releases the creation guard at every exit of the command after its claim.
struct CreationGuard {
    ~CreationGuard() {
        POPUP_CREATION_LOCK.store(false);
        log::out("🔓 Creation unlocked");
    }
};

// Steps under POPUP_MUTEX before any window work: an answer, or none to go on.
std::optional<Status> refuse_duplicate() {
    // Held until return, so it is free again before the window is created. The registry lock is
    // taken inside it here and in register_popup; keep that order, since the reverse order
    // elsewhere could deadlock.
    auto held = POPUP_MUTEX().lock();
    if (held.poisoned()) {
        log::out(std::string("❌ Failed to acquire popup mutex: ") + kPoisonedLockText);
        return Status::fail("Failed to acquire popup mutex");
    }
    // The order of the checks decides the answer: with this flag set and a window open, the caller
    // gets ok, not the "Popup already exists" failure.
    if (state::POPUP_VISIBLE.load()) {
        log::out("⚠️ Popup visible");
        return Status::ok();
    }
    {
        auto registry = POPUP_REGISTRY().read();
        if (registry.poisoned())
            return Status::fail(std::string("Failed to read popup registry: ") + kPoisonedLockText);
        if (registry->count(kPopupLabel)) {
            log::out("⚠️ Popup registered");
            return Status::ok();
        }
    }
    log::out("🔍 Checking popups...");
    // Catches popups the registry does not know, such as those from show_popup_window. One left on
    // a second monitor is enough to refuse.
    std::vector<std::string> popups = collect_popup_windows(window_snapshot());
    if (!popups.empty()) {
        log::out("⚠️ " + std::to_string(popups.size()) + " popups exist, rejecting");
        for (const std::string& label : popups) log::out("  - Found existing popup window: " + label);
        return Status::fail("Popup already exists: " + std::to_string(popups.size()) + " windows found");
    }
    // The list above would already have matched this label, so this refuses only when the shell's
    // direct answer differs from that snapshot, for example after a window opened in between.
    if (shell::current().window_exists(kPopupLabel)) {
        log::out("⚠️ Direct popup exists, rejecting");
        return Status::fail("recording-popup window already exists");
    }
    log::out("✅ No popups, proceeding");
    return std::nullopt;
}

Status register_popup() {
    auto held = POPUP_MUTEX().lock();
    if (held.poisoned()) {
        log::out(std::string("❌ Failed to acquire popup mutex: ") + kPoisonedLockText);
        return Status::fail("Failed to acquire popup mutex");
    }
    // The window is already open at this point, so the flag stays true even if the registry's lock
    // turns out to be broken.
    state::POPUP_VISIBLE.store(true);
    auto registry = POPUP_REGISTRY().lock();
    if (registry.poisoned()) return Status::fail(std::string("Failed to register popup: ") + kPoisonedLockText);
    registry->emplace(kPopupLabel, true);
    log::out("📝 Registered");
    return Status::ok();
}

// Only logs; the command's answer does not depend on it. Labels "main" and "recording-popup" give
// exists true and total 1, which passes. Without the exact label the last branch is taken, even if
// other monitors' popups are counted.
void verify_single_popup() {
    WindowSnapshot snapshot = window_snapshot();
    bool exists = find_popup_window(snapshot);
    unsigned total = count_popup_windows(snapshot);
    log::out("📊 Total: " + std::to_string(total) + ", exists: " + bool_text(exists));
    if (exists && total == 1) {
        log::out("✅ Popup creation verification passed - exactly 1 popup exists");
    } else if (exists && total >= 2) {
        log::out("⚠️ WARNING: " + std::to_string(total) + " popup windows exist - DUPLICATE DETECTION!");
        for (const std::string& label : collect_popup_windows(snapshot)) log::out("  - Popup window: " + label);
    } else {
        log::out("⚠️ Warning: Popup creation verification failed");
    }
}

void send_recording_state(bool is_recording, const std::string& sent, const std::string& failed) {
    if (Status s = shell::current().emit(events::kRecordingState, recording_state_event(is_recording)); s) {
        log::out(sent + bool_text(is_recording));
    } else {
        log::out(failed + s.error());
    }
}

// Destroys every popup window of one snapshot, whatever each destroy answers.
void destroy_all(const std::vector<std::string>& popups, const std::string& logged_as) {
    for (const std::string& label : popups) {
        (void)shell::current().destroy_window(label);
        log::out(logged_as + label + "'");
    }
}

// Resets the flags whoever set them, so that a stale value cannot block the next creation: a true
// POPUP_VISIBLE or POPUP_CREATION_LOCK would each stop show_recording_popup.
void clear_popup_guards() {
    state::POPUP_VISIBLE.store(false);
    POPUP_CREATION_LOCK.store(false);
    POPUP_CLEANUP_IN_PROGRESS.store(false);
}

// The change event and any restart notice go out first, then flags and registry are reset and the
// windows destroyed. The caller waits for the retrying clean-up and the 100 ms pause before it
// opens new popups.
asio::awaitable<void> proactive_cleanup(std::uint64_t last, std::uint64_t current) {
    log::out("🔧 MONITOR CHANGE DETECTED: " + std::to_string(last) + " → " + std::to_string(current) + " monitors");
    json change = monitor_change_event(last, current);
    (void)shell::current().emit(events::kMonitorChange, change);
    if (change["needs_restart"].get<bool>()) {
        log::out("🔔 RESTART REQUIRED: Triggering restart notification");
        log::out("✅ Restart notification triggered: " + send_restart_notification());
    }
    clear_popup_guards();
    if (clear_popup_registry()) log::out("🧹 PROACTIVE CLEANUP: Registry cleared");
    std::vector<std::string> popups = collect_popup_windows(window_snapshot());
    if (popups.empty()) {
        log::out("🧹 PROACTIVE CLEANUP: No popup windows found");
    } else {
        log::out("🧹 PROACTIVE CLEANUP: Found " + std::to_string(popups.size()) + " popup windows to destroy");
        destroy_all(popups, "🧹 PROACTIVE CLEANUP: Destroyed '");
    }
    (void)co_await cleanup_popups_with_retries();
    co_await runtime::sleep_for(100ms);
    log::out("✅ PROACTIVE CLEANUP: Aggressive cleanup completed");
}

// Skips the work only when no popup exists and the last count is not zero. A last count of zero
// forces the reset even without windows; destroy_all then gets an empty list and does nothing.
void aggressive_cleanup_if_needed(std::uint64_t last, std::uint64_t current) {
    std::vector<std::string> popups = collect_popup_windows(window_snapshot());
    if (popups.empty() && last != 0) {
        log::out("🔍 DEBUG: No force cleanup needed - system state looks clean");
        return;
    }
    log::out("🔧 AGGRESSIVE FORCE CLEANUP: Cleanup needed - existing_popups: " + std::to_string(popups.size()) +
             ", current_monitors: " + std::to_string(current) + ", last_monitors: " + std::to_string(last));
    log::out("🧹 AGGRESSIVE FORCE CLEANUP: Running cleanup regardless of conditions");
    clear_popup_guards();
    if (clear_popup_registry()) log::out("🧹 AGGRESSIVE FORCE CLEANUP: Registry cleared");
    destroy_all(popups, "🧹 AGGRESSIVE FORCE CLEANUP: Destroyed '");
    log::out("✅ AGGRESSIVE FORCE CLEANUP: Cleanup completed");
}

// Treats the primary monitor as index 0, so its popup gets the plain label and the position at 85%
// of the height. If this lookup fails too, no popup opens and only the log tells.
asio::awaitable<void> show_on_primary_fallback() {
    log::out("⚠️ No monitors detected - using primary monitor fallback");
    Outcome<MonitorRect> primary = get_primary_monitor();
    if (!primary) {
        log::out("❌ Primary monitor fallback also failed: " + primary.error());
        co_return;
    }
    const MonitorRect& m = primary.value();
    PopupPosition at = popup_position(0, m);
    log::out("🔧 Primary monitor fallback position: (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") on " +
             std::to_string(m.width) + "x" + std::to_string(m.height));
    if (Status s = co_await show_popup_window(kPopupLabel, at.x, at.y, true); s) {
        log::out("✅ Primary monitor fallback popup shown");
    } else {
        log::out("⚠️ Primary monitor fallback failed: " + s.error());
    }
}

}  // namespace

// The position carries its own unit: the command passes the logical position it was given, while
// show_popup_window passes a placeholder and moves the window afterwards.
shell::WindowSpec popup_window_spec(const std::string& label, shell::WindowPosition position, bool visible) {
    shell::WindowSpec spec;
    spec.label = label;
    spec.page = "recording-popup.html";
    spec.title = "Dorvalint Recording";
    spec.width = kPopupWidth;
    spec.height = kPopupHeight;
    spec.position = position;
    spec.decorations = false;
    spec.shadow = false;
    spec.transparent = true;
    spec.always_on_top = true;
    spec.above_fullscreen = true;  // the user may dictate into a full-screen window
    spec.skip_taskbar = true;
    spec.resizable = false;
    spec.minimizable = false;
    spec.maximizable = false;
    spec.closable = true;
    // A popup with the keyboard focus would receive the paste meant for the user's window.
    spec.focus = false;
    spec.webview_focus = false;
    spec.input_passthrough = true;
    spec.visible = visible;
    return spec;
}

// A 1920x1080 monitor at (0, 0) with index 0 gets x = 960 - 45 = 915 and y = 1080 * 0.85 = 918.
// The same size at (1920, 0) with index 1 gets x = 1920 + 960 - 45 = 2835 and y = 1080 - 112 =
// 968. With its top at -1080, index 0 gets y = -1080 + 918 = -162.
PopupPosition popup_position(std::size_t index, const MonitorRect& m) {
    std::int32_t x = clamp_to_int32(std::int64_t{m.x} + m.width / 2 - kPopupWidth / 2);
    // Both measured from the monitor's own top: the first (primary) monitor need
    // not sit at the top of the layout.
    std::int32_t y = index == 0 ? clamp_to_int32(static_cast<double>(m.y) + static_cast<double>(m.height) * 0.85)
                                : clamp_to_int32(std::int64_t{m.y} + m.height - 112);
    return {x, y};
}

// Both forms contain "popup", which is_popup_label needs to find these windows for counting and
// clean-up.
std::string popup_label(std::size_t index) {
    return index == 0 ? std::string(kPopupLabel) : kMonitorPopupPrefix + std::to_string(index);
}

json recording_state_event(bool is_recording) {
    return {{"isRecording", is_recording}, {"timestamp", unix_millis_now()}};
}

json monitor_change_event(std::uint64_t previous, std::uint64_t current) {
    // True only for a drop from two or more to exactly one, with the setting on: 3 to 1 qualifies,
    // 3 to 2 and 2 to 0 do not.
    bool needs_restart = previous >= 2 && current == 1 && AUTO_RESTART_ENABLED.load();
    return {{"previous_count", previous},
            {"current_count", current},
            {"change_type", current > previous ? "connected" : "disconnected"},
            {"needs_restart", needs_restart},
            {"restart_reason", needs_restart ? json("WebView2 corruption prevention for dual→single monitor transition")
                                             : json(nullptr)}};
}

Status show_recording_popup(std::int32_t x, std::int32_t y, bool is_recording) {
    log::out("🎬 Show popup: x=" + std::to_string(x) + ", y=" + std::to_string(y));
    bool expected = false;
    if (!POPUP_CREATION_LOCK.compare_exchange_strong(expected, true)) {
        log::out("🚫 Creation locked");
        return Status::fail("Popup creation already in progress");
    }
    // Built only after the claim succeeded; built earlier, a refused call would release the lock
    // that another call holds.
    CreationGuard guard;
    // Tests whether there is an answer, not whether it is a success: the ok for an already visible
    // popup also ends the call here.
    if (std::optional<Status> answer = refuse_duplicate()) return *answer;

    log::out("🆕 Creating popup");
    // Whole numbers, as a floating-point position prints them.
    log::out("🎯 Position: (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    shell::Shell& sh = shell::current();
    if (Status s = sh.create_window(popup_window_spec(kPopupLabel, {x, y, shell::PixelUnit::Logical}, true)); !s) {
        log::out("❌ Create failed: " + s.error());
        return Status::fail("Failed to create popup window: " + s.error());
    }
    log::out("✅ Popup created");
    std::this_thread::sleep_for(10ms);

    // A timer that samples the flag between the two stores stops.
    state::FALLBACK_TIMERS_CANCELLED.store(true);
    // Must be false again before the new timer starts, or that timer would stop at its first
    // sample.
    state::FALLBACK_TIMERS_CANCELLED.store(false);
    // Started before registration, so if register_popup fails and the call returns early, the
    // window stays open but the timer can still remove it.
    start_fallback_timer();

    send_recording_state(is_recording, "✅ State sent: ", "⚠️ State failed: ");
    log::out("✅ Popup already visible");
    if (Status s = register_popup(); !s) return s;
    verify_single_popup();
    (void)sh.add_window_event_handler(kPopupLabel, handle_popup_window_event);
    log::out("🎬 Popup window setup complete");
    return Status::ok();
}

void handle_popup_window_event(shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    log::out("🔒 Popup window close requested");
    state::FALLBACK_TIMERS_CANCELLED.store(true);
    // Cleared before the registry is locked, so a broken lock still leaves the popup marked as not
    // visible.
    state::POPUP_VISIBLE.store(false);
    {
        auto registry = POPUP_REGISTRY().lock();
        if (registry.poisoned()) return;
        registry->erase(kPopupLabel);
    }
    log::out("🗑️ Popup removed from registry");
}

void run_popup_fallback_timer() {
    const bool extended = state::EXTENDED_RECORDING_MODE.load();
    const int seconds = extended ? 150 : 35;
    log::out("⏱️ Starting fallback timer: " + std::to_string(seconds) +
             " seconds (extended mode: " + bool_text(extended) + ")");
    // One-second steps let a cancel take effect within about a second instead of after the full 35
    // or 150. A cancel during the third sleep is logged as 3s.
    for (int slept = 1; slept <= seconds; ++slept) {
        fallback_sleep(1s);
        if (state::FALLBACK_TIMERS_CANCELLED.load()) {
            log::out("🚫 Fallback timer cancelled (" + std::to_string(slept) + "s elapsed)");
            return;
        }
    }
    // Catches a cancel that arrives after the loop's last sample.
    if (state::FALLBACK_TIMERS_CANCELLED.load()) return;
    shell::Shell& sh = shell::current();
    if (!sh.window_exists(kPopupLabel)) {
        log::out("✅ Fallback timer expired but popup already closed");
        return;
    }
    log::out(std::string("⚠️ Fallback cleanup: Force destroying after ") +
             (state::EXTENDED_RECORDING_MODE.load() ? "2.5 minutes" : "35s") + " timeout");
    (void)sh.destroy_window(kPopupLabel);
    // Reset whatever the destroy answered, so this popup's flag and registry entry do not make a
    // later command skip its work.
    state::POPUP_VISIBLE.store(false);
    state::OPERATION_IN_PROGRESS.store(false);
    if (clear_popup_registry()) log::out("🧹 Registry cleared");
}

int running_fallback_timers() { return fallback_timers.load(); }

// An empty function brings back the real sleep. The override is read anew for each second, so a
// running timer uses the new one from its next step.
void set_fallback_timer_sleep(FallbackSleep sleep) {
    std::lock_guard lock(sleep_mutex());
    sleep_override() = std::move(sleep);
}

asio::awaitable<void> show_popups_on_all_monitors() {
    log::out("🔄 Refreshing monitor configuration for current hotkey press...");
    const std::uint64_t last = LAST_MONITOR_COUNT.load();
    Outcome<MonitorList> found = enumerate_monitors_cached();
    MonitorList monitors;
    // Stays 1 if the enumeration fails, while a successful empty list gives 0; either way monitors
    // is empty and the primary monitor fallback takes over.
    std::uint64_t current = 1;
    if (found) {
        monitors = found.value();
        current = monitors.size();
    } else {
        log::out("⚠️ Monitor enumeration failed, using fallback");
    }

    // A last count of zero does not count as a change, so no change event is sent then. Old popups
    // must go before the loop below, because show_popup_window skips a label that exists and would
    // leave that window in its old place.
    if (last != 0 && current != last) {
        co_await proactive_cleanup(last, current);
    } else {
        aggressive_cleanup_if_needed(last, current);
    }

    if (monitors.empty()) {
        co_await show_on_primary_fallback();
        co_return;
    }
    log::out("🎯 Creating popups on " + std::to_string(monitors.size()) + " monitors");
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        PopupPosition at = popup_position(i, monitors[i]);
        log::out("🎯 Creating popup " + std::to_string(i) + " at (" + std::to_string(at.x) + ", " +
                 std::to_string(at.y) + ")");
        if (Status s = co_await show_popup_window(popup_label(i), at.x, at.y, true); s) {
            log::out("✅ Center-bottom popup shown on monitor " + std::to_string(i));
        } else {
            log::out("⚠️ Center-bottom popup failed on monitor " + std::to_string(i) + ": " + s.error());
        }
    }
}

asio::awaitable<Status> show_popup_window(std::string label, std::int32_t x, std::int32_t y, bool is_recording) {
    log::out("🎬 Show popup '" + label + "': x=" + std::to_string(x) + ", y=" + std::to_string(y));
    shell::Shell& sh = shell::current();
    if (sh.window_exists(label)) {
        log::out("⚠️ Popup '" + label + "' already exists, skipping");
        co_return Status::ok();
    }
    // Created hidden at (0, 0) because x and y are physical while this position is logical. The
    // real place is set before the window is shown, so the popup does not flash at the origin.
    if (Status s = sh.create_window(popup_window_spec(label, {0, 0, shell::PixelUnit::Logical}, false)); !s) {
        log::out("❌ Create '" + label + "' failed: " + s.error());
        co_return Status::fail("Failed to create popup window '" + label + "': " + s.error());
    }
    log::out("🔧 Setting PHYSICAL position for '" + label + "' to: PhysicalPosition { x: " + std::to_string(x) +
             ", y: " + std::to_string(y) + " }");
    // A failed move or show is only logged. Once the window is created the answer is ok, which
    // does not prove that the popup is in place or visible.
    if (Status s = sh.set_window_position(label, x, y); s) {
        log::out("✅ Physical position set successfully for '" + label + "'");
    } else {
        log::out("⚠️ Failed to set physical position for '" + label + "': " + s.error());
    }
    if (Status s = sh.show_window(label); s) {
        log::out("✅ Window '" + label + "' shown successfully");
    } else {
        log::out("⚠️ Failed to show '" + label + "': " + s.error());
    }
    log::out("✅ Popup '" + label + "' created");
    send_recording_state(is_recording,
                         "✅ State sent to '" + label + "': ", "⚠️ Failed to send state to '" + label + "': ");
    co_return Status::ok();
}

}  // namespace dorva::desktop
