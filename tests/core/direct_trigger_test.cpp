#include "core/direct_trigger.h"

#include "core/page_scripts.h"
#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

namespace {

struct DirectTrigger : FallbackTest {
    Outcome<std::string> trigger() { return finish(core::trigger_frontend_transcription()); }
    void run_fallback_task() { dorva::testing::await_task(core::run_direct_trigger_fallback()); }
};

shell::Screen screen(int x) { return {"Screen", x, 0, 1920, 1080, 1.0, x == 0}; }

}  // namespace

TEST_F(DirectTrigger, RefusesWithoutCallingThePage) {
    struct Case {
        bool cancelled, operation, recording, waiting;
        const char* answer;
    };
    const Case cases[] = {
        {true, true, false, false, "Transcription cancelled"},
        {false, false, false, false, "No operation needed"},
        {false, true, true, false, "Not ready for transcription"},
        {false, true, false, true, "Not ready for transcription"},
    };
    for (const Case& c : cases) {
        state::TRANSCRIPTION_CANCELLED = c.cancelled;
        state::OPERATION_IN_PROGRESS = c.operation;
        state::RECORDING = c.recording;
        state::WAITING_FOR_RELEASE = c.waiting;
        auto answer = trigger();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer.value(), c.answer);
        EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);  // whoever takes the lock clears it
        EXPECT_EQ(state::OPERATION_IN_PROGRESS, c.operation);
    }
    EXPECT_TRUE(shell.scripts().empty());
    EXPECT_FALSE(state::TRANSCRIPTION_MUTEX().is_locked());
    EXPECT_TRUE(logged("🚫 TRANSCRIPTION CANCELLED: Operation was cancelled while waiting for mutex"));
    EXPECT_TRUE(logged("⚠️ DIRECT COMMAND: Still recording or waiting, not ready for transcription"));
}

TEST_F(DirectTrigger, CallsThePageWithTheFixedScript) {
    open_operation();
    auto answer = trigger();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer.value(), "Frontend transcription triggered via direct command");
    ASSERT_EQ(shell.scripts().size(), 1u);
    EXPECT_EQ(shell.scripts()[0].first, "main");
    const std::string script = shell.scripts()[0].second;
    EXPECT_EQ(script, core::direct_trigger_script());
    EXPECT_EQ(script.size(), 365u);
    EXPECT_NE(script.find("\n                window.handleDirectTranscriptionTrigger();\n"), std::string::npos);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);  // the page closes it
    EXPECT_TRUE(logged("✅ Normal operation - frontend transcription enabled"));
}

TEST_F(DirectTrigger, WithoutAMainWindowTheCommandFailsAndTheTaskEmitsBothEmergencyEvents) {
    open_operation();
    ASSERT_TRUE(shell.destroy_window("main"));
    auto answer = trigger();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Main window not found");
    EXPECT_TRUE(shell.emitted().empty());

    run_fallback_task();
    EXPECT_EQ(shell.emitted_names(),
              (std::vector<std::string>{"emergency-transcription-needed", "activate-aggressive-polling"}));
    for (const auto& e : shell.emitted()) EXPECT_TRUE(e.payload.is_null());
    EXPECT_TRUE(logged("❌ EVENT DEBUG: Direct command fallback failed: Main window not found"));
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
}

TEST_F(DirectTrigger, AFailedFirstEmergencyEmitStillSendsTheSecond) {
    open_operation();
    ASSERT_TRUE(shell.destroy_window("main"));
    shell.fail_operation("emit", "no pages");
    run_fallback_task();
    EXPECT_TRUE(logged("🔄 EVENT DEBUG: Activating aggressive polling mode"));
    EXPECT_EQ(log.count("❌ EVENT DEBUG: Direct command fallback failed"), 1);
}

TEST_F(DirectTrigger, APageThatCannotRunScriptGetsItsStoredRecordingPastedOrElseTheEmergencyCleanUp) {
    struct Case {
        bool stored;
        const char* transcript;  // what the back end's own run hears
        const char* answer;
        int pastes;
        std::vector<std::string> notified;  // the page that would tell the user is gone
    };
    const char* const heard = R"({"text": "hello from the stored recording", "language": "en"})";
    const Case cases[] = {
        {true,
         heard,
         "Backend-only transcription completed successfully. Text injected: 'hello from the stored recording'",
         1,
         {}},
        {false, heard, core::kEmergencyNotice, 0, {core::kEmergencyNotice}},
        {true, R"({"text": "", "language": "en"})", core::kEmergencyNotice, 0, {"No speech was recognised"}},
    };
    for (const Case& c : cases) {
        transcription_answers(c.transcript);
        open_operation();
        state::POPUP_VISIBLE = true;
        add_popup("recording-popup");
        add_popup("recording-popup-monitor-2");
        if (c.stored)
            store({1, 2, 3});
        else
            state::STORED_AUDIO().lock()->reset();
        shell.set_page_ready("main", false);  // its render process ended
        const int pastes_before = desktop.pastes();
        const auto notified_before = notifications.shown().size();
        auto answer = trigger();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer.value(), c.answer);
        EXPECT_EQ(desktop.pastes() - pastes_before, c.pastes);
        const auto shown = notifications.shown();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + long(notified_before), shown.end()), c.notified);
        EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
        EXPECT_FALSE(state::RECORDING);
        EXPECT_FALSE(state::WAITING_FOR_RELEASE);
        EXPECT_FALSE(state::POPUP_VISIBLE);
        EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"});
        EXPECT_EQ(stored(), c.stored && c.pastes == 0);  // a recording with no speech stays stored
        EXPECT_FALSE(state::TRANSCRIPTION_MUTEX().is_locked());
        state::reset_operation_paste();
        clock.advance(2000ms);  // past the paste debounce
    }
    EXPECT_EQ(log.count("🔄 WEBVIEW2 CONTEXT CORRUPTION DETECTED: Falling back to backend-only transcription"), 3);
    EXPECT_EQ(log.count("✅ BACKEND-ONLY TRANSCRIPTION: Emergency cleanup completed - application unblocked"), 2);
}

TEST_F(DirectTrigger, MonitorCountRulesForTheCorruptionWatchdog) {
    clock.set_auto_advance(false);  // the watchdogs it starts wait here
    struct Case {
        std::uint64_t remembered;
        int fresh;  // screens now; -1: the enumeration fails
        bool watch;
    };
    const Case cases[] = {{2, 1, true}, {0, 2, false}, {1, -1, false}, {3, -1, true}, {2, 2, false}, {1, 2, true}};
    int started = 0;
    for (const Case& c : cases) {
        shell::FakeShell own;
        own.set_resource_dir(runtime);
        shell::install(&own);
        if (c.fresh < 0) {
            own.fail_operation("screens", "no display");
        } else {
            std::vector<shell::Screen> screens;
            for (int i = 0; i < c.fresh; ++i) screens.push_back(screen(1920 * i));
            own.set_screens(screens);
        }
        desktop::LAST_MONITOR_COUNT = c.remembered;
        open_operation();
        log.clear();
        auto answer = trigger();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer.value(), "Frontend transcription triggered via direct command");
        EXPECT_EQ(log.has("🔍 Monitor change detected - enabling WebView2 corruption detection"), c.watch)
            << c.remembered << " → " << c.fresh;
        EXPECT_EQ(log.has("✅ Normal operation - frontend transcription enabled"), !c.watch);
        if (c.watch) {
            EXPECT_TRUE(clock.wait_for_waiters(++started));
        }
        shell::install(&shell);
    }
    // The operation is closed before the watchdogs wake: they do nothing.
    state::OPERATION_IN_PROGRESS = false;
    log.clear();
    clock.advance(4000ms);
    ASSERT_TRUE(clock.settle());
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_FALSE(log.has("🚨 WEBVIEW2 CORRUPTION DETECTED"));
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
}

TEST_F(DirectTrigger, WaitsForTheTranscriptionLockAndGivesUpAtItsBound) {
    open_operation();
    auto held = state::TRANSCRIPTION_MUTEX().try_lock();
    ASSERT_TRUE(held);
    const auto saved = core::fallback_limits().transcription_lock_wait;
    core::fallback_limits().transcription_lock_wait = 100ms;
    auto answer = trigger();
    core::fallback_limits().transcription_lock_wait = saved;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Transcription lock not free within 100 ms");
    EXPECT_TRUE(logged("⏱️ TRANSCRIPTION MUTEX: Not free within 100 ms - direct trigger gives up"));
    EXPECT_TRUE(shell.scripts().empty());
}

TEST_F(DirectTrigger, CommandAnswersTheStepsResult) {
    CommandTable table;
    core::add_direct_trigger_commands(table);
    auto run = [&] {
        return dorva::testing::await_task(run_command_body(*table.find("trigger_frontend_transcription"),
                                                           {"trigger_frontend_transcription", json::object(), "main"}));
    };
    EXPECT_EQ(run().value, "No operation needed");
    open_operation();
    ASSERT_TRUE(shell.destroy_window("main"));
    CommandReply failed = run();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "Main window not found");
}
