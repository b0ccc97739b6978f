/*
 * Answers the page's commands by reading and changing the atomic flags of a dictation. A timeout
 * claims the release by clearing WAITING_FOR_RELEASE, ends RECORDING and asks the page to stop and
 * paste, while OPERATION_IN_PROGRESS stays set for the transcription. The page polls these flags
 * and finally reports completion, which closes the operation and clears away the popups. The
 * manual commands and the reset write the flags directly, without claiming a release.
 */
#include "core/operation_commands.h"

#include "common/command_args.h"
#include "common/event_names.h"
#include "common/log.h"
#include "common/text.h"
#include "core/hotkey/global_shortcut_handler.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "desktop/paste.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_registry.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

namespace {

// Logs the flags as they stood, closes the operation, then cleans up. The close comes before the
// awaited popup cleanup, so the operation does not count as open for as long as the cleanup takes.
asio::awaitable<CommandReply> complete_transcription_operation(const CommandRequest&) {
    log::out("✅ Frontend signaling transcription operation complete");
    // Calling an empty std::function throws, so 0 stands in until the hook is installed.
    const auto& monitor_count = shortcut_follow_ups().last_monitor_count;
    std::uint64_t monitors = monitor_count ? monitor_count() : 0;
    bool op = state::OPERATION_IN_PROGRESS.load(), popup = state::POPUP_VISIBLE.load(), rec = state::RECORDING.load(),
         waiting = state::WAITING_FOR_RELEASE.load();
    log::out("📊 COMPLETION LOGGING: monitor_count: " + std::to_string(monitors) + ", global_op: " + bool_text(op) +
             ", popup_visible: " + bool_text(popup) + ", recording: " + bool_text(rec) +
             ", waiting: " + bool_text(waiting));
    auto popups = desktop::collect_popup_windows(desktop::window_snapshot());
    if (!popups.empty()) {
        log::out("📊 COMPLETION LOGGING: " + std::to_string(popups.size()) +
                 " popup windows exist: " + log::quoted_list(popups));
    } else {
        log::out("📊 COMPLETION LOGGING: No popup windows detected");
    }
    // From here on the watchdogs count the operation as answered; a back-end
    // paste of the same recording looks at the flag under the same lock.
    state::close_operation_after_page();
    // Read again after the close; the value in `popup` above serves the log line. The flag is
    // already false when a timeout has hidden the popup and nothing has shown it since, and the
    // cleanup is then skipped.
    if (state::POPUP_VISIBLE.load()) {
        log::out("🧹 Performing natural cleanup after transcription completion");
        state::FALLBACK_TIMERS_CANCELLED.exchange(true);
        co_await desktop::cleanup_all_popups();
        log::out("✅ Natural cleanup completed after successful transcription");
    }
    log::out("📊 FINAL STATE: " + std::to_string(desktop::count_popup_windows(desktop::window_snapshot())) +
             " popup windows remain, global_op cleared, ready for next recording");
    co_return CommandReply::success("Operation completed");
}

// Does the work of a key release when the page's time limit ends the recording. It stops the
// recording but leaves the operation open, because the text is still to be transcribed and pasted.
asio::awaitable<CommandReply> recording_timeout_occurred(const CommandRequest&) {
    log::out("⏱️ Frontend reported recording timeout - simulating hotkey release");
    bool expected = true;
    // Test and clear are one atomic step, so a single caller wins the release. If
    // WAITING_FOR_RELEASE is true, it becomes false and the work goes on; a second timeout then
    // finds false and returns without another stop-and-paste event. A separate load and store
    // would let two callers both send it.
    if (!state::WAITING_FOR_RELEASE.compare_exchange_strong(expected, false)) {
        log::out("⚠️ Timeout occurred but no release processing needed (already processed)");
        co_return CommandReply::success("Timeout processed");
    }
    log::out("🔒 Acquired exclusive release processing lock via timeout");
    // With this flag cleared, an open operation reads as rec=false, waiting=false, op=true, the
    // one combination for which check_transcription_needed answers true.
    state::RECORDING.exchange(false);
    log::out("✅ Recording states reset via timeout (operation still in progress)");
    shell::Shell& sh = shell::current();
    if (state::POPUP_VISIBLE.load()) {
        state::POPUP_VISIBLE.exchange(false);
        log::out("👀 Hiding popup after 30s timeout (transcription continues in background)");
        // The window may be gone although the flag was set. A missing window or a failed hide does
        // not stop the steps below, since the recording must still reach transcription.
        if (sh.window_exists(desktop::kPopupLabel)) {
            if (Status s = sh.hide_window(desktop::kPopupLabel); s) {
                log::out("✅ Popup hidden - user knows recording stopped");
            } else {
                log::out("⚠️ Failed to hide popup: " + s.error());
            }
        }
    }
    // A failed emit is logged and the command still replies with success. The release stays
    // claimed and the operation stays open.
    if (Status s = sh.emit(events::kStopAndPaste, nullptr); s) {
        log::out("✅ Stop-and-paste event emitted via timeout");
    } else {
        log::out("❌ Failed to emit stop-and-paste event: " + s.error());
    }
    log::out("🎯 Timeout-triggered release processing completed successfully");
    // A recording the keys still hold: the page says so, and the paste's
    // modifier wait holds the text until the release.
    if (state::HOTKEY_HELD.load()) {
        log::out("⏱️ The hotkey is still held: the text of the recording is pasted once it is released");
        co_return CommandReply::success(kTimeoutWhileHeld);
    }
    co_return CommandReply::success("Timeout processed");
}

// The Record tab's Stop clicked during a hotkey recording: the release is
// claimed here as the key's own would be, so the page's stop path runs once and
// closes the operation; the key's later release finds nothing to do. True when
// this click ended the recording.
asio::awaitable<CommandReply> recording_stop_clicked(const CommandRequest&) {
    co_return CommandReply::success(release_from_page());
}

// Passes `result` on to the event's listeners as the JSON value it came as, without looking
// inside. Unlike the emit in recording_timeout_occurred, a failure here is returned to the page.
asio::awaitable<CommandReply> emit_timeout_completion(const CommandRequest& request) {
    ordered_json result = args::Reader(request.name, request.args).any("result");
    log::out("🔔 Emitting timeout completion event for UI state reset");
    if (Status s = shell::current().emit(events::kTimeoutCompletion, result); !s) {
        log::out("❌ Failed to emit timeout completion event: " + s.error());
        co_return CommandReply::failure("Failed to emit timeout completion event: " + s.error());
    }
    log::out("✅ Timeout completion event emitted successfully");
    co_return CommandReply::success(nullptr);
}

asio::awaitable<CommandReply> set_extended_recording_mode(const CommandRequest& request) {
    bool enabled = args::Reader(request.name, request.args).boolean("enabled");
    // Here, as in the other handlers that ignore its result, exchange serves as a plain atomic
    // store.
    state::EXTENDED_RECORDING_MODE.exchange(enabled);
    log::out(std::string("⏱️ Extended recording mode set to: ") + bool_text(enabled));
    co_return CommandReply::success(std::string("Extended recording mode: ") + bool_text(enabled));
}

// Forces the flags back to idle whatever phase the dictation is in. Just flags change: no event is
// sent, no popup window is closed and a stored recording stays where it is.
asio::awaitable<CommandReply> reset_global_state(const CommandRequest&) {
    log::out("🔄 Manually resetting global state");
    state::RECORDING.exchange(false);
    state::WAITING_FOR_RELEASE.exchange(false);
    state::POPUP_VISIBLE.exchange(false);
    state::OPERATION_IN_PROGRESS.exchange(false);
    desktop::POPUP_CLEANUP_IN_PROGRESS.exchange(false);
    desktop::POPUP_CREATION_LOCK.exchange(false);
    // Set to true while the flags above go to false: idle means that fallback timers count as
    // cancelled.
    state::FALLBACK_TIMERS_CANCELLED.exchange(true);
    log::out("✅ Global state reset complete");
    co_return CommandReply::success("Global state reset");
}

// True during any phase of a dictation. While the text is being transcribed, recording=false,
// waiting=false and operation_in_progress=true give true here, whereas is_recording already
// answers false.
asio::awaitable<CommandReply> check_recording_state(const CommandRequest&) {
    bool rec = state::RECORDING.load(), waiting = state::WAITING_FOR_RELEASE.load(),
         op = state::OPERATION_IN_PROGRESS.load();
    bool result = rec || waiting || op;
    log::out(std::string("🔍 Recording state check: recording=") + bool_text(rec) + ", waiting=" + bool_text(waiting) +
             ", operation_in_progress=" + bool_text(op) + ", result=" + bool_text(result));
    co_return CommandReply::success(result);
}

// True between the end of the recording and the close of the operation. The three flags are loaded
// one after another, so they are not a single snapshot. A negative answer is not logged, which
// keeps repeated polling from filling the log.
asio::awaitable<CommandReply> check_transcription_needed(const CommandRequest&) {
    bool rec = state::RECORDING.load(), waiting = state::WAITING_FOR_RELEASE.load(),
         op = state::OPERATION_IN_PROGRESS.load();
    if (op && !rec && !waiting) {
        log::out("🔍 POLLING: Transcription needed (operation in progress, not recording/waiting)");
        co_return CommandReply::success(true);
    }
    co_return CommandReply::success(false);
}

asio::awaitable<CommandReply> is_recording(const CommandRequest&) {
    bool rec = state::RECORDING.load();
    log::out(std::string("🔍 is_recording() called, current state: ") + bool_text(rec));
    co_return CommandReply::success(rec);
}

// Reads the same flag as is_recording but answers in text, so a dictation being transcribed is
// already "idle".
asio::awaitable<CommandReply> get_recording_state(const CommandRequest&) {
    co_return CommandReply::success(state::RECORDING.load() ? "recording" : "idle");
}

// Sets RECORDING alone. No operation is opened and no release is awaited, so this call by itself
// gives a timeout nothing to claim.
asio::awaitable<CommandReply> start_recording_manually(const CommandRequest&) {
    state::RECORDING.exchange(true);
    log::out("📝 Manual recording started");
    co_return CommandReply::success(nullptr);
}

// Sends the paste keystroke directly instead of emitting the stop-and-paste event, so it starts no
// transcription. Both flags stay cleared even if the keystroke fails, and OPERATION_IN_PROGRESS is
// left as it was.
asio::awaitable<CommandReply> stop_recording_and_paste(const CommandRequest&) {
    state::RECORDING.exchange(false);
    state::WAITING_FOR_RELEASE.exchange(false);
    if (Status s = desktop::send_paste_keystroke(); !s) co_return CommandReply::failure(s.error());
    log::out("📝 Recording stopped and paste triggered");
    co_return CommandReply::success(nullptr);
}

// Touches no state, so a success shows that a command and its reply get through and nothing more.
asio::awaitable<CommandReply> debug_test_backend_communication(const CommandRequest&) {
    log::out("🔥 Backend test ok");
    co_return CommandReply::success("Backend communication successful");
}

}  // namespace

// The names are what the page calls, so renaming one breaks its callers. A braced list names the
// argument its handler reads and must match the name given to the Reader there.
void add_operation_commands(CommandTable& table) {
    table.add("is_recording", is_recording);
    table.add("get_recording_state", get_recording_state);
    table.add("start_recording_manually", start_recording_manually);
    table.add("stop_recording_and_paste", stop_recording_and_paste);
    table.add("check_recording_state", check_recording_state);
    table.add("reset_global_state", reset_global_state);
    table.add("check_transcription_needed", check_transcription_needed);
    table.add("complete_transcription_operation", complete_transcription_operation);
    table.add("recording_timeout_occurred", recording_timeout_occurred);
    table.add("recording_stop_clicked", recording_stop_clicked);
    table.add("emit_timeout_completion", {"result"}, emit_timeout_completion);
    table.add("set_extended_recording_mode", {"enabled"}, set_extended_recording_mode);
    table.add("debug_test_backend_communication", debug_test_backend_communication);
}

}  // namespace dorva::core
