/*
 * Registers three popup commands in the command table and turns each request into a call on the
 * creation or clean-up code, with the outcome wrapped in a reply.
 */
#include "desktop/popup_commands.h"

#include "common/command_args.h"
#include "common/log.h"
#include "common/runtime.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_creation.h"
#include "desktop/popup_registry.h"
#include "state/state.h"

namespace dorva::desktop {

namespace {

asio::awaitable<CommandReply> show_recording_popup_command(const CommandRequest& request) {
    args::Reader args(request.name, request.args);
    std::int32_t x = args.int32("x");
    std::int32_t y = args.int32("y");
    bool is_recording = args.boolean("isRecording");
    // Success also covers the case where a popup is already believed open, so it does not prove
    // that a new window appeared.
    if (Status s = show_recording_popup(x, y, is_recording); !s) co_return CommandReply::failure(s.error());
    co_return CommandReply::success(nullptr);
}

asio::awaitable<CommandReply> hide_recording_popup_v2_debug(const CommandRequest&) {
    log::out("🔧 Starting NON-BLOCKING popup cleanup (returns immediately)...");
    // The reply goes out without waiting for this task, so it tells the caller nothing about how
    // the clean-up ended.
    runtime::spawn(run_background_popup_cleanup, "background popup cleanup");
    log::out("✅ Cleanup started in background, continuing with transcription");
    co_return CommandReply::success(nullptr);
}

asio::awaitable<CommandReply> cleanup_popups(const CommandRequest&) {
    log::out("🧹 Manual cleanup");
    co_await cleanup_all_popups();
    state::POPUP_VISIBLE.store(false);
    // Counted from a snapshot taken after the clean-up; windows left over are only logged and the
    // reply is still a success.
    unsigned count = count_popup_windows(window_snapshot());
    if (count > 0) {
        log::out("⚠️ Warning: " + std::to_string(count) + " popup windows still exist after cleanup");
    } else {
        log::out("✅ Popup cleanup verification passed");
    }
    co_return CommandReply::success(nullptr);
}

}  // namespace

void add_popup_commands(CommandTable& table) {
    table.add("show_recording_popup", {"x", "y", "isRecording"}, show_recording_popup_command);
    table.add("hide_recording_popup_v2_debug", hide_recording_popup_v2_debug);
    table.add("cleanup_popups", cleanup_popups);
}

}  // namespace dorva::desktop
