#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/fake_shell.h"
#include "support/await_task.h"
#include "support/log_capture.h"

using namespace dorva;

namespace {
CommandReply dispatch(const std::string& name, json args = json::object()) {
    std::promise<CommandReply> reply;
    bool handled = app::dispatch_command(CommandRequest{name, std::move(args), "main"},
                                          [&](CommandReply r) { reply.set_value(std::move(r)); });
    if (!handled) return CommandReply::failure("unhandled");
    return reply.get_future().get();
}
}  // namespace

TEST(Dispatcher, UnknownNamesAndOtherLetterCaseAreNotHandled) {
    bool called = false;
    EXPECT_FALSE(app::dispatch_command({"no_such_command", json::object(), "main"}, [&](CommandReply) { called = true; }));
    EXPECT_FALSE(app::dispatch_command({"Show_Main_Window", json::object(), "main"}, [&](CommandReply) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Dispatcher, KnownCommandRunsAsATaskAndReplies) {
    shell::FakeShell fake;
    shell::install(&fake);
    dorva::testing::LogCapture log;
    CommandReply r = dispatch("hide_main_window");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_FALSE(fake.window("main")->visible);
    shell::install(nullptr);
}

TEST(Dispatcher, RoutesExactlyTheCommandsOfThePages) {
    const std::vector<std::string> expected = {
        "is_recording", "get_recording_state", "start_recording_manually", "stop_recording_and_paste",
        "check_recording_state", "reset_global_state", "check_transcription_needed", "complete_transcription_operation",
        "recording_timeout_occurred", "recording_stop_clicked", "emit_timeout_completion", "set_extended_recording_mode",
        "debug_test_backend_communication", "trigger_frontend_transcription", "store_recording_audio_data",
        "clear_stored_audio_data", "execute_backend_transcription_with_stored_audio", "get_current_hotkey",
        "test_hotkey_availability", "update_global_hotkey", "reset_hotkey_to_default", "is_hotkey_registered",
        "show_main_window", "hide_main_window", "toggle_main_window", "transcribe_audio_persistent",
        "preload_whisper_model", "transcribe_audio_direct", "check_whisper_health_direct", "check_whisper_service",
        "start_whisper_service", "stop_whisper_service", "clear_clipboard_on_recording_start", "clear_clipboard",
        "get_clipboard_content", "copy_to_clipboard_and_paste", "remove_last_sentence", "remove_last_sentence_and_paste",
        "get_cursor_position", "get_text_cursor_position", "show_recording_popup", "hide_recording_popup_v2_debug",
        "cleanup_popups", "is_restart_pending", "set_auto_restart_enabled", "get_auto_restart_enabled",
        "show_restart_notification", "dismiss_restart_notification", "trigger_app_restart", "submit_feedback",
        "get_feedback_rate_limit_status",
    };
    ASSERT_EQ(expected.size(), 51u);
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(app::command_table().names(), sorted);
}
