/*
 * Runs the operation commands by name against a fake shell and a fake desktop, then checks what
 * each leaves behind: the reply, the process-wide state flags, the emitted events and the log
 * lines. The flags outlive a test, so the fixture sets its five before each one, and a test that
 * touches any other global has to put it back itself. A command has finished by the time its reply
 * is returned, so flags and events can be read straight after it; only follow-up work it starts
 * has to be waited for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/dispatcher.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "core/operation_commands.h"
#include "state/state.h"
#include "desktop/popup_registry.h"
#include "os/fake_desktop_os.h"
#include "shell/fake_shell.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace dorva;
using namespace dorva::core;
using namespace dorva::state;

namespace {

// The fakes are members, so each test gets new ones, and TearDown uninstalls them before they are
// destroyed. TearDown leaves the flags as they are, because the next SetUp overwrites them.
struct OperationCommands : ::testing::Test {
    shell::FakeShell fake;
    os::FakeDesktopOs keys;
    dorva::testing::LogCapture captured;
    CommandTable table;

    void SetUp() override {
        shell::install(&fake);
        os::install_desktop(&keys);
        add_operation_commands(table);
        set_flags(false, false, false, false);
        FALLBACK_TIMERS_CANCELLED = false;
    }
    void TearDown() override {
        shell::install(nullptr);
        os::install_desktop(nullptr);
    }
    // The four booleans are positional: recording, waiting for release, operation in progress,
    // popup visible. FALLBACK_TIMERS_CANCELLED and HOTKEY_HELD are not covered, so a test that
    // calls this again midway keeps their current values.
    static void set_flags(bool recording, bool waiting, bool operation, bool popup) {
        RECORDING = recording;
        WAITING_FOR_RELEASE = waiting;
        OPERATION_IN_PROGRESS = operation;
        POPUP_VISIBLE = popup;
    }
    // The table lookup is dereferenced unchecked, so the name has to be a registered command.
    // Without arguments the request carries an empty object, not null, which is how a missing key
    // is tested below.
    CommandReply call(const std::string& name, ordered_json args = ordered_json::object()) {
        return dorva::testing::await_task(
            run_command_body(*table.find(name), CommandRequest{name, std::move(args), "main"}));
    }
    // Matches a whole log line, not a part of it, so a changed emoji or space in a message fails
    // the test.
    bool logged(const std::string& line) const {
        auto lines = captured.out();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void add_popup(const char* label) {
        shell::WindowSpec spec;
        spec.label = label;
        fake.add_window(spec);
    }
};

}  // namespace

// The state is true when at least one flag is set; a transcription is needed only when the
// operation is open and the other two are clear. With recording=false, waiting=true,
// operation=true the state is therefore true but needed is false.
TEST_F(OperationCommands, StateQueriesReadTheThreeFlags) {
    struct Case {
        bool recording, waiting, operation;
        bool state, needed;
    };
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, true, false}, {false, true, false, true, false},
        {false, false, true, true, true},    {true, true, true, true, false},   {false, true, true, true, false},
    };
    for (const auto& c : cases) {
        set_flags(c.recording, c.waiting, c.operation, false);
        EXPECT_EQ(call("check_recording_state").value, c.state);
        EXPECT_EQ(call("check_transcription_needed").value, c.needed);
        EXPECT_EQ(call("is_recording").value, c.recording);
        EXPECT_EQ(call("get_recording_state").value, c.recording ? "recording" : "idle");
    }
    // This line can come only from the last case, the one with just waiting and operation set. The
    // polling line below comes from the fourth case, the only one where a transcription is needed.
    EXPECT_TRUE(logged("🔍 Recording state check: recording=false, waiting=true, operation_in_progress=true, result=true"));
    EXPECT_TRUE(logged("🔍 POLLING: Transcription needed (operation in progress, not recording/waiting)"));
}

TEST_F(OperationCommands, CompleteClosesTheOperationAndCleansUpOnlyWhenAPopupIsBelievedVisible) {
    add_popup("recording-popup-monitor-1");
    // Without a visible popup: no clean-up, the fallback flag untouched.
    set_flags(false, false, true, false);
    EXPECT_EQ(call("complete_transcription_operation").value, "Operation completed");
    EXPECT_FALSE(OPERATION_IN_PROGRESS);
    EXPECT_FALSE(FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(fake.window_exists("recording-popup-monitor-1"));
    // The line says global_op: true although the flag is false by now, so the values logged are
    // those from before the operation was closed.
    EXPECT_TRUE(logged(
        "📊 COMPLETION LOGGING: monitor_count: 0, global_op: true, popup_visible: false, recording: false, waiting: false"));
    // The popup window is listed even though POPUP_VISIBLE is false: the list shows the windows
    // that exist, not what the flag believes.
    EXPECT_TRUE(logged("📊 COMPLETION LOGGING: 1 popup windows exist: [\"recording-popup-monitor-1\"]"));

    // With one: popups destroyed, timers cancelled, the flag itself stays for the popup paths.
    set_flags(false, false, true, true);
    EXPECT_EQ(call("complete_transcription_operation").value, "Operation completed");
    EXPECT_TRUE(FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(POPUP_VISIBLE);
    EXPECT_FALSE(fake.window_exists("recording-popup-monitor-1"));
    EXPECT_TRUE(logged("✅ Natural cleanup completed after successful transcription"));
    EXPECT_TRUE(logged("📊 FINAL STATE: 0 popup windows remain, global_op cleared, ready for next recording"));

    // No open operation: still answered the same way.
    set_flags(false, false, false, false);
    EXPECT_EQ(call("complete_transcription_operation").value, "Operation completed");
}

// The claim rests on WAITING_FOR_RELEASE: the first report finds it set, clears it together with
// RECORDING, hides the popup and emits one event. The operation stays open, since the
// transcription is still to come.
TEST_F(OperationCommands, TimeoutClaimsTheReleaseOnce) {
    add_popup("recording-popup");
    set_flags(true, true, true, true);
    EXPECT_EQ(call("recording_timeout_occurred").value, "Timeout processed");
    EXPECT_FALSE(RECORDING);
    EXPECT_FALSE(WAITING_FOR_RELEASE);
    EXPECT_TRUE(OPERATION_IN_PROGRESS);
    EXPECT_FALSE(POPUP_VISIBLE);
    EXPECT_FALSE(fake.window("recording-popup")->visible);  // hidden, not destroyed
    EXPECT_EQ(fake.emitted_names(), std::vector<std::string>{"stop-and-paste"});
    EXPECT_TRUE(fake.emitted()[0].payload.is_null());

    // A second report (or one after the key release was claimed) does nothing.
    RECORDING = true;
    // Only RECORDING was set again, so there is no release left to claim. That it stays true shows
    // the second report returns before it changes any flag.
    EXPECT_EQ(call("recording_timeout_occurred").value, "Timeout processed");
    EXPECT_TRUE(RECORDING);
    EXPECT_EQ(fake.emitted().size(), 1u);
    EXPECT_TRUE(logged("⚠️ Timeout occurred but no release processing needed (already processed)"));
}

TEST_F(OperationCommands, AStopClickedDuringAHotkeyRecordingClaimsItsReleaseOnce) {
    std::atomic<int> watchdogs{0};
    // The hook is global and the lambda refers to a local counter, so it has to be cleared before
    // the test ends; a later call would otherwise reach a counter that no longer exists.
    shortcut_follow_ups().watch_stop_and_paste = [&] { ++watchdogs; };
    set_flags(true, true, true, false);
    EXPECT_EQ(call("recording_stop_clicked").value, true);
    EXPECT_FALSE(RECORDING);
    EXPECT_FALSE(WAITING_FOR_RELEASE);
    EXPECT_TRUE(OPERATION_IN_PROGRESS);  // the page's stop-and-paste closes it
    EXPECT_EQ(fake.emitted_names(), std::vector<std::string>{"stop-and-paste"});
    EXPECT_TRUE(logged("🖱️ Recording stopped from the page - processing as a release"));
    // The key's release (or a second click) finds nothing left to claim.
    EXPECT_EQ(call("recording_stop_clicked").value, false);
    EXPECT_EQ(call("recording_timeout_occurred").value, "Timeout processed");
    EXPECT_EQ(fake.emitted().size(), 1u);
    // The follow-up need not have run when the command replies, so the first count is waited for.
    // The exact check after it shows that the three calls together started one watchdog.
    EXPECT_TRUE(dorva::testing::eventually([&] { return watchdogs > 0; }));
    EXPECT_EQ(watchdogs, 1);  // watched as a release is
    shortcut_follow_ups().watch_stop_and_paste = nullptr;
}

TEST_F(OperationCommands, TimeoutWhileTheHotkeyIsHeldSaysSo) {
    // The safety stop of a recording the user still holds: the page tells the
    // user, and the paste waits for the release.
    set_flags(true, true, true, false);
    // HOTKEY_HELD is not among the flags SetUp resets, so it is set back to false below; left on,
    // it would change the timeout reply in later tests.
    HOTKEY_HELD = true;
    EXPECT_EQ(call("recording_timeout_occurred").value, kTimeoutWhileHeld);
    EXPECT_TRUE(logged("⏱️ The hotkey is still held: the text of the recording is pasted once it is released"));
    // Holding the key does not delay the event: it is emitted at once, and only the reply and the
    // log differ.
    EXPECT_EQ(fake.emitted_names(), std::vector<std::string>{"stop-and-paste"});
    HOTKEY_HELD = false;
    // The first report used up the claim, so the flags are set again. With the same flags and the
    // key up, the plain reply comes back.
    set_flags(true, true, true, false);
    EXPECT_EQ(call("recording_timeout_occurred").value, "Timeout processed");
}

TEST_F(OperationCommands, TimeoutWithoutThePopupWindowStillEmits) {
    // POPUP_VISIBLE is true but no popup window was added, so there is nothing to hide. The flag
    // is still cleared and the event still sent.
    set_flags(true, true, true, true);
    call("recording_timeout_occurred");
    EXPECT_FALSE(POPUP_VISIBLE);
    EXPECT_EQ(fake.emitted_names(), std::vector<std::string>{"stop-and-paste"});
    // A failed emit is only logged here and the reply stays the same, whereas
    // emit_timeout_completion returns such a failure as its error.
    fake.fail_operation("emit", "bridge gone");
    set_flags(true, true, true, false);
    EXPECT_EQ(call("recording_timeout_occurred").value, "Timeout processed");
    EXPECT_TRUE(logged("❌ Failed to emit stop-and-paste event: bridge gone"));
}

TEST_F(OperationCommands, TimeoutCompletionForwardsAnyValueUnchanged) {
    const json values[] = {json{{"text", "hello"}, {"success", true}}, "text", 42, 2.5, nullptr, json::array({1, 2})};
    for (const json& v : values) EXPECT_TRUE(call("emit_timeout_completion", {{"result", v}}).ok);
    auto emitted = fake.emitted();
    // The loop below indexes both lists in step, so a differing length has to end the test here.
    ASSERT_EQ(emitted.size(), std::size(values));
    for (std::size_t i = 0; i < emitted.size(); ++i) {
        EXPECT_EQ(emitted[i].event, "timeout-completion");
        EXPECT_EQ(emitted[i].payload, values[i]);
    }
    // The arguments are an empty object. An explicit null was among the values above and was
    // forwarded, so a missing key and a null value are told apart.
    EXPECT_FALSE(call("emit_timeout_completion").ok);  // the key is required, null or not
    fake.fail_operation("emit", "no pages");
    EXPECT_EQ(call("emit_timeout_completion", {{"result", 1}}).error,
              "Failed to emit timeout completion event: no pages");
}

TEST_F(OperationCommands, TimeoutCompletionKeepsThePagesKeyOrder) {
    // The keys are deliberately out of alphabetical order, at the top and inside the nested array.
    // A map sorted by key would put "alpha" before "zeta" and "a" before "b", and the text
    // comparison would fail.
    const std::string text = R"({"zeta":1,"alpha":{"y":[{"b":2,"a":1}],"b":3},"text":"t"})";
    EXPECT_TRUE(call("emit_timeout_completion", {{"result", *parse_ordered_json(text)}}).ok);
    ASSERT_EQ(fake.emitted().size(), 1u);
    EXPECT_EQ(to_json_text(fake.emitted()[0].payload), text);
}

TEST_F(OperationCommands, SettingsResetManualStartStopAndConnectionTest) {
    EXPECT_EQ(call("set_extended_recording_mode", {{"enabled", true}}).value, "Extended recording mode: true");
    EXPECT_TRUE(EXTENDED_RECORDING_MODE);
    EXPECT_EQ(call("set_extended_recording_mode", {{"enabled", false}}).value, "Extended recording mode: false");
    // The string "true" is refused rather than converted to a boolean.
    EXPECT_FALSE(call("set_extended_recording_mode", {{"enabled", "true"}}).ok);

    // Everything the reset has to clear is set first, including the two popup guards, so that each
    // false below is the work of the reset.
    set_flags(true, true, true, true);
    desktop::POPUP_CREATION_LOCK = true;
    desktop::POPUP_CLEANUP_IN_PROGRESS = true;
    EXPECT_EQ(call("reset_global_state").value, "Global state reset");
    EXPECT_FALSE(RECORDING || WAITING_FOR_RELEASE || OPERATION_IN_PROGRESS || POPUP_VISIBLE);
    EXPECT_FALSE(desktop::POPUP_CREATION_LOCK || desktop::POPUP_CLEANUP_IN_PROGRESS);
    // The reset turns this flag on, not off: SetUp left it false.
    EXPECT_TRUE(FALLBACK_TIMERS_CANCELLED);

    // A manual start sets RECORDING but opens no operation.
    EXPECT_TRUE(call("start_recording_manually").value.is_null());
    EXPECT_TRUE(RECORDING);
    EXPECT_FALSE(OPERATION_IN_PROGRESS);
    // Set by hand because the manual start is not a key press; the stop then has both flags to
    // clear.
    WAITING_FOR_RELEASE = true;
    EXPECT_TRUE(call("stop_recording_and_paste").ok);
    EXPECT_FALSE(RECORDING || WAITING_FOR_RELEASE);
    EXPECT_EQ(keys.pastes(), 1);
    // From here the paste fails, and its text becomes the error of the command.
    keys.fail_paste("Failed to send paste keystroke");
    EXPECT_EQ(call("stop_recording_and_paste").error, "Failed to send paste keystroke");

    EXPECT_EQ(call("debug_test_backend_communication").value, "Backend communication successful");
}
