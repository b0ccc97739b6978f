/*
 * Asks the page by script to transcribe a finished recording and, when the script is refused, lets
 * the back end deliver it. The trigger holds the transcription lock from its checks to its answer
 * and hands the guard to the fallback. That fallback transcribes a stored recording; if there is
 * none, or nothing is delivered, it resets the operation flags and notifies the user. The command
 * and the background task share the same trigger, but only the task turns a failure into page
 * events.
 */
#include "core/direct_trigger.h"

#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "core/backend_transcription.h"
#include "core/corruption_watchdog.h"
#include "core/fallback_timing.h"
#include "core/page_scripts.h"
#include "core/user_notice.h"
#include "desktop/monitor_state.h"
#include "desktop/monitors.h"
#include "desktop/popup_cleanup.h"
#include "shell/shell.h"
#include "common/guarded.h"
#include "speech/time_limits.h"
#include "state/state.h"

namespace dorva::core {

namespace {

using Answer = Outcome<std::string>;

// The monitor count now; a failed enumeration counts as one monitor.
asio::awaitable<std::uint64_t> fresh_monitor_count() {
    auto monitors = co_await runtime::run_blocking([] { return desktop::enumerate_monitors_fresh(); });
    co_return monitors ? monitors.value().size() : 1;
}

// A poisoned store counts as no recording, which sends the caller to the emergency clean-up. The
// result is a snapshot, since the store's lock is released on return.
bool recording_stored() {
    auto stored = state::STORED_AUDIO().lock();
    return !stored.poisoned() && stored->has_value();
}

// Turns the Outcome into a command reply. The request is not read, because the trigger works from
// shared state alone.
asio::awaitable<CommandReply> trigger_frontend_transcription_command(const CommandRequest&) {
    auto answer = co_await trigger_frontend_transcription();
    if (!answer) co_return CommandReply::failure(answer.error());
    co_return CommandReply::success(answer.value());
}

}  // namespace

asio::awaitable<Answer> trigger_frontend_transcription() {
    log::out("🚀 DIRECT COMMAND: trigger_frontend_transcription called as event fallback");
    // The wait is bounded, so a transcription that keeps the lock too long makes the trigger fail
    // instead of hanging.
    const auto limit = fallback_limits().transcription_lock_wait;
    auto transcription = co_await state::TRANSCRIPTION_MUTEX().lock_within(limit);
    if (!transcription) {
        const std::string waited = speech::describe_limit(limit);
        log::out("⏱️ TRANSCRIPTION MUTEX: Not free within " + waited + " - direct trigger gives up");
        co_return Answer::fail("Transcription lock not free within " + waited);
    }
    log::out("🔒 TRANSCRIPTION MUTEX: Acquired exclusive transcription access");

    // Tested before the operation flags, so a pending cancel is consumed even when no operation is
    // open.
    if (state::TRANSCRIPTION_CANCELLED.load()) {
        log::out("🚫 TRANSCRIPTION CANCELLED: Operation was cancelled while waiting for mutex");
        state::TRANSCRIPTION_CANCELLED.exchange(false);
        co_return Answer::ok("Transcription cancelled");
    }
    const bool operation = state::OPERATION_IN_PROGRESS.load();
    const bool recording = state::RECORDING.load();
    const bool waiting = state::WAITING_FOR_RELEASE.load();
    if (!operation) {
        log::out("⚠️ DIRECT COMMAND: No operation in progress, ignoring direct transcription trigger");
        co_return Answer::ok("No operation needed");
    }
    // The operation is open but its recording has not ended. This is answered as a success, so the
    // background task does not raise its emergency events.
    if (recording || waiting) {
        log::out("⚠️ DIRECT COMMAND: Still recording or waiting, not ready for transcription");
        co_return Answer::ok("Not ready for transcription");
    }

    log::out("✅ DIRECT COMMAND: Conditions met, triggering frontend transcription via window evaluation");
    shell::Shell& sh = shell::current();
    if (!sh.window_exists("main")) {
        log::out("❌ DIRECT COMMAND: Main window not found");
        // A missing window fails without touching the recording or the operation flags; the
        // background task responds by emitting its emergency events.
        co_return Answer::fail("Main window not found");
    }
    // Refused when the page cannot run script: its render process ended or it is not loaded.
    if (Status s = sh.eval_script("main", direct_trigger_script()); !s) {
        log::out("❌ DIRECT COMMAND: Failed to execute direct frontend trigger script: " + s.error());
        log::out("🔄 WEBVIEW2 CONTEXT CORRUPTION DETECTED: Falling back to backend-only transcription");
        // Passing the guard on avoids waiting for a lock this coroutine already owns. The result
        // is wrapped as a success even when it is the emergency notice.
        co_return Answer::ok(co_await deliver_stored_recording_or_clean_up(*transcription));
    }
    log::out("✅ DIRECT COMMAND: Direct frontend trigger script executed successfully");

    const std::uint64_t remembered = desktop::LAST_MONITOR_COUNT.load();
    const std::uint64_t fresh = co_await fresh_monitor_count();
    // A remembered count of 0 is not treated as a change. With 2 remembered, a failed enumeration
    // gives 1 and starts the watchdog just as an unplugged monitor would.
    if (remembered != 0 && fresh != remembered) {
        log::out("🔍 Monitor change detected - enabling WebView2 corruption detection");
        // Spawned rather than awaited: the watchdog pauses before it acts and then tries the
        // transcription lock, which this coroutine releases when it returns.
        runtime::spawn(watch_webview2_corruption, "watch_webview2_corruption");
    } else {
        log::out("✅ Normal operation - frontend transcription enabled");
    }
    co_return Answer::ok("Frontend transcription triggered via direct command");
}

asio::awaitable<void> run_direct_trigger_fallback() {
    auto answer = co_await trigger_frontend_transcription();
    // Answers such as "Not ready for transcription" count as success here; what remains as failure
    // is a busy lock or a missing main window.
    if (answer) {
        log::out("✅ EVENT DEBUG: Direct command fallback successful: " + answer.value());
        co_return;
    }
    log::out("❌ EVENT DEBUG: Direct command fallback failed: " + answer.error());
    log::out("🔄 EVENT DEBUG: Trying emergency fallback event emission");
    shell::Shell& sh = shell::current();
    (void)sh.emit(events::kEmergencyTranscriptionNeeded, nullptr);
    log::out("🔄 EVENT DEBUG: Activating aggressive polling mode");
    (void)sh.emit(events::kActivateAggressivePolling, nullptr);
}

asio::awaitable<std::string> run_backend_only_emergency_cleanup(std::string told) {
    log::out("🚀 BACKEND-ONLY TRANSCRIPTION: Starting complete backend processing flow");
    log::out("❌ BACKEND-ONLY TRANSCRIPTION: Audio data retrieval not yet implemented");
    log::out("📝 Audio storage for this recovery path is still to be added");
    log::out("🧹 BACKEND-ONLY TRANSCRIPTION: Performing emergency cleanup to unblock application");
    co_await desktop::cleanup_all_popups();
    // These four flags close the operation. The cancel flag is left alone, and the corruption
    // watchdog clears it itself when it leaves.
    state::OPERATION_IN_PROGRESS.exchange(false);
    state::RECORDING.exchange(false);
    state::WAITING_FOR_RELEASE.exchange(false);
    state::POPUP_VISIBLE.exchange(false);
    log::out("✅ BACKEND-ONLY TRANSCRIPTION: Emergency cleanup completed - application unblocked");
    notify_user(told);
    co_return kEmergencyNotice;
}

asio::awaitable<std::string> deliver_stored_recording_or_clean_up(const AsyncMutex::Guard& held) {
    // Named arguments: g++ 12 destroys a temporary in a co_await expression twice.
    if (!recording_stored()) {
        std::string told = kEmergencyNotice;
        co_return co_await run_backend_only_emergency_cleanup(std::move(told));
    }
    // The fields are model, language, text_to_inject and temperature, in that order. Leaving
    // text_to_inject empty makes the run paste the transcript itself.
    BackendTranscriptionRequest request{"base", "auto", std::nullopt, std::nullopt};
    auto delivered = co_await execute_backend_transcription_held(std::move(request), held);
    // Nothing to deliver (no speech, a failed run): the application is unblocked all
    // the same, and the user is told what became of the recording. A page that
    // pasted meanwhile closes the operation itself.
    if (!delivered || delivered.value() == kNothingToInject) {
        // An empty transcript arrives as a success and a failed run as an error, so the two need
        // separate texts; error() would throw on the successful one.
        std::string told = delivered ? "No speech was recognised" : "Nothing was pasted: " + delivered.error();
        co_return co_await run_backend_only_emergency_cleanup(std::move(told));
    }
    // Also reached when the page had completed the transcription first: that answer is a success
    // other than kNothingToInject, so no clean-up runs.
    co_return delivered.value();
}

void add_direct_trigger_commands(CommandTable& table) {
    table.add("trigger_frontend_transcription", trigger_frontend_transcription_command);
}

}  // namespace dorva::core
