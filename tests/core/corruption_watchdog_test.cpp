#include "core/corruption_watchdog.h"

#include <asio/co_spawn.hpp>

#include "core/direct_trigger.h"
#include "fallback_fixture.h"
#include "support/spawn_future.h"

using namespace core_test;
using namespace dorva;

namespace {

struct CorruptionWatchdog : FallbackTest {
    void SetUp() override {
        FallbackTest::SetUp();
        clock.set_auto_advance(false);
    }
    // Starts the watchdog as the direct trigger does and moves the clock past its 4 s.
    void run_past_its_wait() {
        auto done = dorva::testing::spawn_future(runtime::tasks(), core::watch_webview2_corruption());
        ASSERT_TRUE(clock.wait_for_waiters(1));
        clock.advance(4000ms);
        ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
        done.get();
    }
};

}  // namespace

TEST_F(CorruptionWatchdog, AnOperationClosedByThenIsLeftAlone) {
    auto done = dorva::testing::spawn_future(runtime::tasks(), core::watch_webview2_corruption());
    ASSERT_TRUE(clock.wait_for_waiters(1));
    open_operation();
    clock.advance(3999ms);
    EXPECT_EQ(clock.pending(), 1);  // still waiting
    state::OPERATION_IN_PROGRESS = false;
    clock.advance(1ms);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_FALSE(log.has("🚨 WEBVIEW2 CORRUPTION DETECTED"));
}

TEST_F(CorruptionWatchdog, WhileATranscriptionHoldsTheLockItOnlyCancelsTheNextTaker) {
    open_operation();
    store({1, 2, 3});
    auto persistent = state::TRANSCRIPTION_MUTEX().try_lock();
    run_past_its_wait();
    EXPECT_TRUE(logged("🚨 WEBVIEW2 CORRUPTION DETECTED during monitor transition"));
    EXPECT_TRUE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
    EXPECT_TRUE(stored());

    // A direct trigger queued behind that transcription gives up and clears the flag.
    auto queued = start_task(core::trigger_frontend_transcription());
    ASSERT_TRUE(eventually([&] { return log.has("🚀 DIRECT COMMAND: trigger_frontend_transcription called"); }));
    persistent->release();
    auto answer = *queued.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), "Transcription cancelled");
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
}

TEST_F(CorruptionWatchdog, WithNothingStoredItRunsTheEmergencyCleanUpAndClearsItsCancelFlag) {
    open_operation();
    add_popup("recording-popup");
    run_past_its_wait();
    EXPECT_TRUE(logged("✅ BACKEND-ONLY TRANSCRIPTION: Emergency cleanup completed - application unblocked"));
    EXPECT_EQ(notifications.shown(), std::vector<std::string>{core::kEmergencyNotice});
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(shell.window_exists("recording-popup"));
    // Left set, it would cancel the next dictation's transcription.
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_FALSE(state::TRANSCRIPTION_MUTEX().is_locked());
}

TEST_F(CorruptionWatchdog, AStoredRecordingIsTranscribedAndPastedUnderTheLockItHolds) {
    clock.set_auto_advance(true);  // the run's own short waits pass at once
    open_operation();
    store({26, 69, 223, 163});
    add_popup("recording-popup");
    auto done = dorva::testing::spawn_future(runtime::tasks(), core::watch_webview2_corruption());
    // Without a run under the held lock this would wait for that lock forever.
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    done.get();
    EXPECT_TRUE(logged("🔒 BACKEND TRANSCRIPTION MUTEX: Running under the caller's transcription access"));
    EXPECT_TRUE(logged("✅ BACKEND-ONLY TRANSCRIPTION: Complete transcription flow executed successfully"));
    EXPECT_EQ(desktop.clipboard(), "hello from the stored recording");
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_TRUE(notifications.shown().empty());
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(shell.window_exists("recording-popup"));
    EXPECT_FALSE(state::TRANSCRIPTION_MUTEX().is_locked());
    ASSERT_EQ(shell.scripts().size(), 1u);
    EXPECT_NE(shell.scripts()[0].second.find("handleBackendTranscriptionComplete"), std::string::npos);
}

TEST_F(CorruptionWatchdog, AFailedRunLeavesNoCancelFlagBehind) {
    clock.set_auto_advance(true);
    open_operation();
    store({1});
    transcription_answers("", 1, "the model could not be loaded");
    auto done = dorva::testing::spawn_future(runtime::tasks(), core::watch_webview2_corruption());
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(log.has("❌ Backend transcription failed: "));
    // Nothing could be delivered: the application is unblocked all the same, and the user told why.
    EXPECT_TRUE(log.has("✅ BACKEND-ONLY TRANSCRIPTION: Emergency cleanup completed - application unblocked"));
    ASSERT_EQ(notifications.shown().size(), 1u);
    EXPECT_EQ(notifications.shown()[0].rfind("Nothing was pasted: Backend transcription failed: ", 0), 0u)
        << notifications.shown()[0];
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_FALSE(state::TRANSCRIPTION_MUTEX().is_locked());
}
