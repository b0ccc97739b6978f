/*
 * Hotkey presses and releases become shared recording flags and events for the page. A press is
 * first refused while an operation is open; what remains passes a one-second debounce and goes to
 * the press or the release half. The press sets WAITING_FOR_RELEASE, and the key release or the
 * page's Stop clears it with a compare-exchange, so one recording is not stopped twice.
 * OPERATION_IN_PROGRESS stays set after the release, and presses are refused for as long as it
 * stands.
 */
#include "core/hotkey/global_shortcut_handler.h"

#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

namespace {

std::mutex clock_mutex;
HotkeyClock clock_override;

// The override runs with clock_mutex held, so a test clock must not call set_hotkey_clock, which
// takes the same mutex.
std::uint64_t now_ms() {
    std::lock_guard lock(clock_mutex);
    return clock_override ? clock_override() : unix_millis_now();
}

const char* yes_no(bool v) { return v ? "true" : "false"; }

// A stable number for the combination, shown in the event's log line.
std::uint32_t shortcut_id(const os::Shortcut& shortcut) {
    // FNV-1a in wrapping 32-bit arithmetic, so equal descriptions give the same number in every
    // run. The cast keeps bytes above 127 from being sign-extended where char is signed.
    std::uint32_t h = 2166136261u;
    for (char c : shortcut.describe()) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string render(const os::Shortcut& shortcut, os::ShortcutState state) {
    return "GlobalHotKeyEvent { id: " + std::to_string(shortcut_id(shortcut)) + ", shortcut: " + shortcut.describe() +
           ", state: " + (state == os::ShortcutState::Pressed ? "Pressed" : "Released") + " }";
}

// Longer work leaves the plug-in's thread on a plain thread of its own.
void run_on_plain_thread(const std::function<void()>& work, const char* what) {
    // An unset hook counts as no work. The function is copied into the detached thread, which may
    // outlive this call, but `what` stays a bare pointer, so pass a string literal. An exception
    // that left the thread's function would end the process, hence the catch inside it.
    if (!work) return;
    std::thread([work, what] {
        try {
            work();
        } catch (const std::exception& e) {
            log::err(std::string("❌ ") + what + " failed: " + e.what());
        }
    }).detach();
}

// The claim of the wait for release and what follows it, shared by the key
// release and the page's Stop; false when the release was already claimed.
bool claim_release(std::uint64_t now) {
    bool expected = true;
    // recording_timeout_occurred claims the same release; exactly one wins.
    if (!state::WAITING_FOR_RELEASE.compare_exchange_strong(expected, false)) {
        log::out("🔍 Release already processed by another thread - skipping");
        return false;
    }
    *state::LAST_HOTKEY_EVENT_MS().lock() = now;
    log::out("🔒 Acquired exclusive release processing lock");
    state::RECORDING.store(false);
    log::out("✅ Recording states reset atomically (operation still in progress)");

    const ShortcutFollowUps& follow = shortcut_follow_ups();
    // The exchange lets one caller alone clear the registry for a visible popup. Without a hook
    // the clearing counts as done.
    if (state::POPUP_VISIBLE.exchange(false)) {
        bool cleared = follow.clear_popup_registry ? follow.clear_popup_registry() : true;
        if (cleared) log::out("🎯 Popup hidden immediately on release");
    }
    std::uint64_t monitors = follow.last_monitor_count ? follow.last_monitor_count() : 0;
    log::out("📡 EVENT DEBUG: Emitting stop-and-paste event with monitor_count: " + std::to_string(monitors));
    Status emitted = shell::current().emit(events::kStopAndPaste, nullptr);
    // One follow-up starts, never both: the watchdog after a sent event, the emergency trigger
    // after a failed one. The claim stands either way, so the answer is true even when the emit
    // failed.
    if (emitted) {
        log::out("✅ Stop event emitted successfully to frontend");
        run_on_plain_thread(follow.watch_stop_and_paste, "stop-and-paste watchdog");
    } else {
        log::out("❌ Stop event failed: " + emitted.error());
        run_on_plain_thread(follow.send_emergency_trigger, "emergency trigger");
    }
    log::out("🎯 Direct release processing completed successfully");
    return true;
}

void handle_release(std::uint64_t now) {
    log::out("🎤 Global shortcut released");
    // This load only sorts out releases nobody waits for. When two callers get past it, the
    // compare-exchange in claim_release decides.
    if (!state::WAITING_FOR_RELEASE.load()) {
        log::out("🔍 Release detected but not in waiting state - no action needed");
        return;
    }
    log::out("🔓 Keys released - immediate processing");
    (void)claim_release(now);
}

void handle_press(std::uint64_t now) {
    bool recording = state::RECORDING.load();
    bool waiting = state::WAITING_FOR_RELEASE.load();
    log::out(std::string("🔍 Hotkey pressed, RECORDING: ") + yes_no(recording) +
             ", WAITING_FOR_RELEASE: " + yes_no(waiting));
    // Both flags are needed: claim_release clears WAITING_FOR_RELEASE before RECORDING, and a
    // press that lands between the two steps is still refused.
    if (recording || waiting) {
        log::out("⚠️ Recording already in progress or waiting for release, ignoring hotkey press");
        return;
    }
    *state::LAST_HOTKEY_EVENT_MS().lock() = now;
    // The paste state is reset before the new operation is marked open, and the flags are set
    // before the event goes out, so whatever reacts to the event finds the recording under way.
    state::reset_operation_paste();
    state::OPERATION_IN_PROGRESS.store(true);
    log::out("🎤 Starting recording via global shortcut");
    state::RECORDING.store(true);
    state::WAITING_FOR_RELEASE.store(true);
    log::out("🚀 Recording started - relying on direct hotkey release detection");

    const ShortcutFollowUps& follow = shortcut_follow_ups();
    if (follow.operation_opened) follow.operation_opened();
    if (const auto& popups = follow.show_popups_on_all_monitors) runtime::spawn(popups, "show_popups_on_all_monitors");

    Status emitted = shell::current().emit(events::kStartRecording, nullptr);
    if (emitted)
        log::out("✅ start-recording event emitted successfully");
    else
        log::out("❌ Failed to emit start-recording event: " + emitted.error());
}

}  // namespace

bool release_from_page() {
    // The debounce is not applied here, so a Stop works even within a second of the press.
    // HOTKEY_HELD is left alone, since the key may still be down; its own release clears that
    // flag.
    if (!state::WAITING_FOR_RELEASE.load()) return false;
    log::out("🖱️ Recording stopped from the page - processing as a release");
    return claim_release(now_ms());
}

void set_hotkey_clock(HotkeyClock clock) {
    std::lock_guard lock(clock_mutex);
    clock_override = std::move(clock);
}

// No lock guards the hooks, so they must be filled in before shortcut events arrive.
ShortcutFollowUps& shortcut_follow_ups() {
    static ShortcutFollowUps hooks;
    return hooks;
}

void handle_global_shortcut(const os::Shortcut& shortcut, os::ShortcutState state) {
    try {
        log::out("🔥 Global shortcut event: " + render(shortcut, state));
        const bool released = state == os::ShortcutState::Released;
        // Whatever becomes of the notification: a paste waits for the release.
        state::HOTKEY_HELD.store(!released);
        // A release belongs to the very operation that set OPERATION_IN_PROGRESS, so that flag
        // must not turn it away.
        if (released) {
            log::out("🎤 Global shortcut released - processing regardless of current state");
        } else if (state::OPERATION_IN_PROGRESS.load()) {
            log::out("⚠️ Global operation already in progress, ignoring hotkey PRESS event");
            // The key's auto-repeat never reaches here: the plug-in reports one press per key down.
            if (const auto& refused = shortcut_follow_ups().press_refused) refused();
            return;
        }
        const std::uint64_t now = now_ms();
        // Unsigned on purpose: a clock set back wraps to a huge gap and passes.
        const std::uint64_t since_last = now - *state::LAST_HOTKEY_EVENT_MS().lock();
        // With the last event at 5000, one at 5999 is dropped and one at 6000 passes. The handlers
        // store the time only for events they act on, so a dropped or refused event does not
        // lengthen the window.
        if (since_last < 1000) {
            log::out("⚠️ Hotkey event debounced! Last event was " + std::to_string(since_last) + "ms ago");
            return;
        }
        if (released)
            handle_release(now);
        else
            handle_press(now);
    } catch (const std::exception& e) {
        // The plug-in's thread must never see a failure.
        log::err(std::string("❌ Global shortcut handling failed: ") + e.what());
    }
}

}  // namespace dorva::core
