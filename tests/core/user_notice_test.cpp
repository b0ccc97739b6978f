/*
 * Checks what the user is told outside the page: a notification when a dictation ends unseen, one
 * when the hotkey is not registered at the start, and the way a termination signal ends the run.
 * Cases that need a clean record install a new fake shell or notification sink and put the
 * fixture's own back before the new one goes out of scope. The termination tests move the clock by
 * hand, because finishing a dictation is a wait made of short pauses.
 */
#include "core/user_notice.h"

#include <signal.h>

#include "core/hotkey/hotkey_config.h"
#include "core/hotkey_notice.h"
#include "core/termination.h"
#include "fallback_fixture.h"
#include "support/await_task.h"

using namespace core_test;
using namespace dorva;

namespace {

// Builds a table for each call and runs the handler found in it directly. The request is a local
// variable, so it outlives the task that is awaited.
struct UserNotice : FallbackTest {
    CommandReply notify_dictation_end(const std::string& message) {
        CommandTable table;
        core::add_user_notice_commands(table);
        CommandRequest request{"notify_dictation_end", {{"message", message}}, "main"};
        return dorva::testing::await_task((*table.find("notify_dictation_end"))(request));
    }
};

struct Termination : FallbackTest {
    void SetUp() override {
        FallbackTest::SetUp();
        clock.set_auto_advance(false);
    }
    // Lets `by` pass on the clock in the wait's steps, each woken task run on.
    void pass(std::chrono::milliseconds by) {
        // The wait pauses again after each wake, counting from the clock's time then, so one large
        // jump would end only a single pause. Moving 50 ms at a time and letting the task settle
        // gives it the chance to start its next pause before the clock moves on; 3 s takes 60
        // steps.
        for (auto passed = 0ms; passed < by; passed += 50ms) {
            clock.advance(50ms);
            ASSERT_TRUE(clock.settle());
        }
    }
};

}  // namespace

TEST_F(UserNotice, ADictationsEndIsNotifiedOnlyWhileTheMainWindowIsNotSeen) {
    struct Case {
        const char* what;
        std::function<void()> window;
        bool notified;
    };
    const Case cases[] = {
        {"shown", [] {}, false},
        {"hidden in the tray", [this] { ASSERT_TRUE(shell.hide_window("main")); }, true},
        {"minimized", [this] { ASSERT_TRUE(shell.minimize_window("main")); }, true},
        {"gone", [this] { ASSERT_TRUE(shell.destroy_window("main")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell::FakeNotifications fresh;
        shell::install_notifications(&fresh);
        // The cases share one shell, so a window hidden or minimized by one would still be so in
        // the next. Each therefore starts from a main window that exists, is shown and is not
        // minimized.
        if (!shell.window_exists("main")) shell.add_window({"main", "index.html"});
        ASSERT_TRUE(shell.show_window("main"));
        ASSERT_TRUE(shell.unminimize_window("main"));
        c.window();
        CommandReply reply = notify_dictation_end("No speech was recognised");
        ASSERT_TRUE(reply.ok) << reply.error;
        // The reply tells the caller whether a notification was shown, so it has to agree with
        // what the sink recorded.
        EXPECT_EQ(reply.value, c.notified);
        EXPECT_EQ(fresh.shown(),
                  c.notified ? std::vector<std::string>{"No speech was recognised"} : std::vector<std::string>{});
        shell::install_notifications(&notifications);
    }
}

TEST_F(UserNotice, AHotkeyThatIsNotRegisteredAtTheStartIsToldOnceWithTheWayToAnother) {
    struct Case {
        const char* what;
        state::HotkeyConfig config;
        bool taken;  // another program holds it
        std::vector<std::string> notified;
    };
    const state::HotkeyConfig usual{{"ctrl", "alt"}, "v", "Ctrl+Alt+V"};
    const Case cases[] = {
        {"registered", usual, false, {}},
        {"held by another program",
         usual,
         true,
         {"The hotkey Ctrl+Alt+V could not be registered: another program may be using it. Choose another hotkey in "
          "Settings."}},
        {"not a hotkey at all",
         {{"ctrl"}, "%", "Ctrl+%"},
         false,
         {"The configured hotkey cannot be used (Unsupported key: %). Choose another hotkey in Settings."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell::FakeShell fresh;
        shell::FakeNotifications told;
        shell::install(&fresh);
        shell::install_notifications(&told);
        *state::HOTKEY_CONFIG().lock() = c.config;
        // "%" does not parse as a key, so the third case registers nothing and its notice gives
        // the parse error. For a taken hotkey the refusal is set up before the registration, which
        // then fails; its result is ignored because the notice is what is under test.
        if (auto shortcut = core::parse_hotkey_shortcut(c.config)) {
            if (c.taken) fresh.fake_shortcuts().refuse(shortcut.value());
            (void)fresh.global_shortcuts().register_shortcut(shortcut.value());
        }
        core::notify_if_hotkey_unregistered();
        EXPECT_EQ(told.shown(), c.notified);
        shell::install_notifications(&notifications);
        shell::install(&shell);
    }
    *state::HOTKEY_CONFIG().lock() = usual;
}

TEST_F(Termination, WithNoTranscriptionUnderWayTheRunEndsAtOnce) {
    struct Case {
        const char* what;
        bool operation, recording, waiting;
    };
    // A transcription counts as under way only when the operation is open and both recording and
    // waiting are false. The last two cases have an open operation but still quit at once, because
    // one of the other flags is set.
    const Case cases[] = {
        {"idle", false, false, false},
        {"recording", true, true, true},
        {"the keys still down after the recording ended", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell::FakeShell fresh;
        shell::install(&fresh);
        state::OPERATION_IN_PROGRESS = c.operation;
        state::RECORDING = c.recording;
        state::WAITING_FOR_RELEASE = c.waiting;
        core::handle_termination_signal(SIGTERM);
        EXPECT_EQ(fresh.exit_code(), 0);
        // No pending pause shows that the run ended without starting the wait.
        EXPECT_EQ(clock.pending(), 0);
        shell::install(&shell);
    }
    EXPECT_EQ(log.count("🛑 SIGTERM received - quitting"), 3);
    EXPECT_TRUE(notifications.shown().empty());
}

TEST_F(Termination, ATranscriptionUnderWayIsFinishedFirstAndLaterSignalsWaitWithIt) {
    open_operation();
    core::handle_termination_signal(SIGHUP);
    // The wait has to be pausing on the clock before time passes, or the first steps would not
    // count towards it.
    ASSERT_TRUE(clock.wait_for_waiters(1));
    pass(3s);
    core::handle_termination_signal(SIGINT);
    core::handle_termination_signal(SIGTERM);
    // Three signals have arrived by now and none has ended the run: the later ones are logged and
    // leave the decision to the wait already running.
    EXPECT_FALSE(shell.exit_code());
    EXPECT_TRUE(logged("⏳ SIGINT received - the dictation under way is being finished first"));
    EXPECT_TRUE(logged("⏳ SIGTERM received - the dictation under way is being finished first"));
    state::OPERATION_IN_PROGRESS = false;  // the page pasted and closed the operation
    // One step is enough, since the wait looks at the operation again after each pause.
    pass(50ms);
    EXPECT_EQ(shell.exit_code(), 0);
    EXPECT_TRUE(logged("✅ The dictation under way is finished - quitting"));
    EXPECT_TRUE(notifications.shown().empty());
}

TEST_F(Termination, ATranscriptionThatOutlastsTheBoundIsToldAndTheRunEnds) {
    open_operation();
    core::handle_termination_signal(SIGTERM);
    ASSERT_TRUE(clock.wait_for_waiters(1));
    // 9950 ms is 199 steps and the run goes on; the next step reaches 10 s, the bound, and ends it
    // although the operation is still open.
    pass(9950ms);
    EXPECT_FALSE(shell.exit_code());
    pass(50ms);
    EXPECT_EQ(shell.exit_code(), 0);
    EXPECT_EQ(
        notifications.shown(),
        std::vector<std::string>{"Dorvalint was closed before your dictation was transcribed: its text was not pasted."});
    // The next signal of a later run is handled afresh.
    shell::FakeShell fresh;
    shell::install(&fresh);
    state::OPERATION_IN_PROGRESS = false;
    // With the operation closed this signal quits at once, which shows that the wait that ran out
    // left nothing behind to hold up a later one.
    core::handle_termination_signal(SIGTERM);
    EXPECT_EQ(fresh.exit_code(), 0);
    shell::install(&shell);
}
