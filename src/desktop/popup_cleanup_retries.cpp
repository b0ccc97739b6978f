// The thorough popup clean-up that ends a recording: up to three destroy
// attempts with a check of what the shell can still reach, an emergency mode
// when monitors were lost, a forced fallback, and a final check.
#include <chrono>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/text.h"
#include "desktop/monitors.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_registry.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::desktop {

using namespace std::chrono_literals;

namespace {

constexpr int kAttempts = 3;

// A failed query reads as false; the callers use it only for a log line.
bool answer_or_false(Outcome<bool> answer) { return answer && answer.value(); }

// Releases POPUP_CLEANUP_IN_PROGRESS at every exit after the claim.
struct CleanupClaim {
    // Without this the flag would stay true after the first run, and every later request would be
    // skipped as a duplicate.
    ~CleanupClaim() { POPUP_CLEANUP_IN_PROGRESS.store(false); }
};

// One attempt; true when every destroy of it succeeded.
bool destroy_attempt(int attempt, const std::vector<std::string>& popups) {
    log::out("🗑️ Attempt " + std::to_string(attempt) + " - destroying " + std::to_string(popups.size()) +
             " popup windows");
    bool all = true;
    for (const std::string& label : popups) {
        log::out("🗑️ Destroying popup: " + label);
        if (Status s = shell::current().destroy_window(label); s) {
            log::out("✅ Destroyed: " + label);
        } else {
            log::out("❌ Failed to destroy " + label + ": " + s.error());
            // One failure spoils the attempt but not the loop: the remaining popups still get
            // their destroy.
            all = false;
        }
    }
    return all;
}

// Resets the shared popup state first and destroys windows second. The results of the destroys are
// ignored, so the state is reset even if a window stays.
void emergency_mode(std::uint64_t remembered, std::uint64_t fresh) {
    log::out("🚨 EMERGENCY: Monitor disconnection detected during cleanup (" + std::to_string(remembered) + " → " +
             std::to_string(fresh) + " monitors)");
    log::out("🔧 EMERGENCY: Activating force cleanup to prevent system lock");
    if (clear_popup_registry()) log::out("🧹 EMERGENCY: Registry force-cleared");
    state::POPUP_VISIBLE.store(false);
    POPUP_CREATION_LOCK.store(false);
    log::out("🧹 EMERGENCY: Popup states reset");
    for (const std::string& label : collect_popup_windows(window_snapshot())) {
        (void)shell::current().destroy_window(label);
        log::out("🧹 EMERGENCY: Force destroyed '" + label + "'");
    }
    log::out("✅ EMERGENCY: Cleanup completed, system recovered");
}

// After a failed attempt: whether monitors were lost since the last count
// (then the emergency mode has run).
bool lost_monitors_handled(int attempt) {
    log::out("⚠️ EMERGENCY CLEANUP: Popup cleanup retry " + std::to_string(attempt) + ", activating emergency mode");
    // Must be read before the fresh enumeration, which updates LAST_MONITOR_COUNT; read
    // afterwards, the new count would be compared with itself and no loss would show.
    const std::uint64_t remembered = LAST_MONITOR_COUNT.load();
    Outcome<MonitorList> monitors = enumerate_monitors_fresh();
    // A failed reading counts as one monitor: with 2 remembered, 1 < 2 starts the emergency mode,
    // while with 1 remembered it does not.
    const std::uint64_t fresh = monitors ? monitors.value().size() : 1;
    if (fresh < remembered) {
        emergency_mode(remembered, fresh);
        return true;
    }
    log::out("ℹ️ No monitor disconnection detected, continuing normal cleanup");
    return false;
}

// The attempts; true when the run is done (nothing left, or the emergency mode ran).
asio::awaitable<bool> destroy_with_retries() {
    bool done = false;
    for (int attempts = 0; attempts < kAttempts && !done;) {
        // The snapshot is taken anew for each attempt, so popups destroyed earlier are not tried
        // again and new ones are included.
        std::vector<std::string> popups = collect_popup_windows(window_snapshot());
        if (popups.empty()) {
            log::out("ℹ️ No popup found");
            co_return true;
        }
        if (destroy_attempt(attempts + 1, popups)) {
            // Only provisional: successful destroys are not enough. After 50 ms a new snapshot is
            // searched for popups that can still be reached, and a single one sets done back to
            // false.
            done = true;
            co_await runtime::sleep_for(50ms);
            std::vector<std::string> reachable = collect_accessible_popups(window_snapshot());
            if (reachable.empty()) {
                log::out("✅ All popups verified closed");
                co_return true;
            }
            log::out("⚠️ " + std::to_string(reachable.size()) + " accessible popups still exist, retrying");
            for (const std::string& label : reachable) log::out("   - Still accessible: " + label);
            done = false;
        }
        ++attempts;
        // attempts is already raised here, so the monitors are compared after the second and third
        // failed attempt, not after the first. When the emergency mode has run, the answer is true
        // and the caller skips force_fallback.
        if (attempts > 1 && !done && lost_monitors_handled(attempts)) co_return true;
        // No wait follows the last attempt: three failed attempts pause twice, for 100 ms each.
        if (attempts < kAttempts && !done) {
            log::out("⏳ Retry wait");
            co_await runtime::sleep_for(100ms);
        }
    }
    // Reached only when three attempts ended without success, so done is false here.
    co_return done;
}

// Escalates step by step: the plain clean-up, then, if the kPopupLabel window still exists, hiding
// it and destroying it directly. It reports nothing back; verify_closed, which runs next, decides
// the result.
asio::awaitable<void> force_fallback() {
    shell::Shell& sh = shell::current();
    log::out("⚠️ Direct failed, trying cleanup");
    co_await cleanup_all_popups();
    co_await runtime::sleep_for(100ms);
    if (!sh.window_exists(kPopupLabel)) {
        log::out("✅ Cleanup success");
        co_return;
    }
    log::out("⚠️ Cleanup failed, forcing");
    if (!sh.window_exists(kPopupLabel)) co_return;
    // Hiding comes before destroying because verify_closed accepts a hidden window: if the destroy
    // fails, the run can still succeed.
    log::out("🔨 Force: hiding");
    (void)sh.hide_window(kPopupLabel);
    co_await runtime::sleep_for(50ms);
    log::out("🔨 Force: destroying");
    if (Status s = sh.destroy_window(kPopupLabel); !s) {
        log::out("❌ Force close also failed: " + s.error());
        co_return;
    }
    log::out("✅ Force success");
    co_await runtime::sleep_for(50ms);
    if (!sh.window_exists(kPopupLabel)) log::out("✅ Force verified");
}

// The final check; fails only when "recording-popup" stays visible.
asio::awaitable<Status> verify_closed() {
    shell::Shell& sh = shell::current();
    WindowSnapshot snapshot = window_snapshot();
    std::vector<std::string> popups = collect_popup_windows(snapshot);
    log::out("📊 Total: " + std::to_string(snapshot.size()) + ", popups: " + std::to_string(popups.size()));
    // These queries only feed the log; the result depends on the kPopupLabel window alone.
    for (const std::string& label : popups) {
        log::out("📊 '" + label + "': v=" + bool_text(answer_or_false(sh.is_window_visible(label))) +
                 ", f=" + bool_text(answer_or_false(sh.is_window_focused(label))) +
                 ", m=" + bool_text(answer_or_false(sh.is_window_minimized(label))));
    }
    if (!sh.window_exists(kPopupLabel)) {
        log::out("✅ Verified closed");
    } else if (Outcome<bool> visible = sh.is_window_visible(kPopupLabel); visible && !visible.value()) {
        log::out("✅ Hidden (ok)");
    } else {
        log::out("⚠️ Popup still visible");
        // One more chance for a hide or destroy that takes effect late; after these 100 ms a
        // visible window, or another failed query, is a failure.
        co_await runtime::sleep_for(100ms);
        if (Outcome<bool> again = sh.is_window_visible(kPopupLabel); again && !again.value()) {
            log::out("✅ Became invisible");
        } else {
            log::out("❌ Still visible");
            co_return Status::fail("Popup window still exists after hide operation");
        }
    }
    // Other popups that remain are logged and do not make the clean-up fail.
    log::out(popups.empty() ? std::string("✅ Verification passed")
                            : "⚠️ " + std::to_string(popups.size()) + " popups remain (ok)");
    log::out("✅ Cleanup completed");
    co_return Status::ok();
}

}  // namespace

asio::awaitable<Status> cleanup_popups_with_retries() {
    bool expected = false;
    // Test and claim are one atomic step, so of two requests arriving together just one goes on.
    // The other reports success without waiting for the run to end.
    if (!POPUP_CLEANUP_IN_PROGRESS.compare_exchange_strong(expected, true)) {
        log::out("🚫 Cleanup already in progress - skipping duplicate request");
        co_return Status::ok();
    }
    // Created only after the claim is won; created earlier, a skipped request would release the
    // flag of the run still in progress.
    CleanupClaim claim;
    log::out("🔧 Starting internal popup cleanup...");
    const bool done = co_await destroy_with_retries();
    {
        // The block ends the lock before the next co_await, so the mutex is not held while the
        // coroutine is suspended.
        auto held = POPUP_MUTEX().lock();
        if (held.poisoned()) {
            log::out(std::string("❌ Failed to acquire popup mutex: ") + kPoisonedLockText);
            // A poisoned mutex ends the run before the fallback and the final check, with the
            // visible flag and the registry left untouched by this step; the claim is still
            // released.
            co_return Status::fail("Failed to acquire popup mutex");
        }
        state::POPUP_VISIBLE.store(false);
        if (clear_popup_registry()) log::out("🧹 Registry cleared");
    }
    if (!done) co_await force_fallback();
    // Runs after a successful round as well, so the reply rests on what the shell reports now and
    // not on done.
    co_return co_await verify_closed();
}

asio::awaitable<void> run_background_popup_cleanup() {
    // The task returns nothing, so the log is where a failure shows up.
    if (Status s = co_await cleanup_popups_with_retries(); s) {
        log::out("🧹 Background popup cleanup completed successfully");
    } else {
        log::out("⚠️ Background popup cleanup failed (non-critical): " + s.error());
    }
}

}  // namespace dorva::desktop
