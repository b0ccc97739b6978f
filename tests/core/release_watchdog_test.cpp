/*
 * Checks what the release watchdog and its fallbacks do when the page does not react, on a clock
 * the test moves by hand. A test starts the fallback on its own thread, waits until it sleeps on
 * the clock, moves the clock up to or past the deadline, and joins the thread before reading logs
 * and events. The direct trigger runs on after the watchdog's thread has ended, so its results are
 * polled for instead.
 */
#include "core/release_watchdog.h"

#include "core/direct_trigger.h"

#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

namespace {

struct ReleaseWatchdog : FallbackTest {
    void SetUp() override {
        FallbackTest::SetUp();
        // In auto mode the sleep would return at once, leaving no moment in which a test could
        // change the state before the deadline.
        clock.set_auto_advance(false);
    }
    // Runs a watchdog's thread body as the hotkey handler would, on a plain thread.
    std::thread start(void (*body)()) {
        // A sleep counts its deadline from the clock's time when it begins. Advancing before the
        // thread sleeps would push the deadline back and leave the later join waiting forever,
        // hence the wait for one sleeper.
        std::thread thread(body);
        EXPECT_TRUE(clock.wait_for_waiters(1));
        return thread;
    }
};

}  // namespace

TEST_F(ReleaseWatchdog, APageThatClosesTheOperationWithin4sGetsNoDirectTrigger) {
    open_operation();
    std::thread watchdog = start(core::watch_stop_and_paste);
    // 3900 ms leaves the watchdog asleep, so the flag changes before it looks. The next 200 ms
    // bring the clock to 4100 ms, past the 4 s deadline.
    clock.advance(3900ms);
    state::OPERATION_IN_PROGRESS = false;  // the page completes the operation
    clock.advance(200ms);
    watchdog.join();
    EXPECT_TRUE(logged("✅ EVENT DEBUG: Frontend responded to stop-and-paste event successfully"));
    // The direct trigger starts from the watchdog's thread, which has ended, and says so first.
    EXPECT_FALSE(log.has("Using direct command fallback"));
    EXPECT_TRUE(shell.scripts().empty());
}

TEST_F(ReleaseWatchdog, AnOperationStillOpenAt4sStartsOneDirectTrigger) {
    open_operation();
    std::thread watchdog = start(core::watch_stop_and_paste);
    clock.advance(4100ms);
    watchdog.join();
    EXPECT_TRUE(logged("⚠️ EVENT DEBUG: Frontend did not respond to stop-and-paste event after 4s"));
    EXPECT_TRUE(logged("🚀 EVENT DEBUG: Using direct command fallback (bypassing broken event system)"));
    // Joining the watchdog does not wait for the direct trigger it started, so the trigger's
    // success line is polled for before its scripts are counted.
    ASSERT_TRUE(eventually([&] {
        return log.has(
            "✅ EVENT DEBUG: Direct command fallback successful: Frontend transcription triggered via direct command");
    }));
    EXPECT_EQ(shell.scripts().size(), 1u);
    EXPECT_EQ(log.count("🚀 DIRECT COMMAND: trigger_frontend_transcription called as event fallback"), 1);
}

TEST_F(ReleaseWatchdog, ATranscriptionStillRunningAt4sCountsAsThePageAtWork) {
    open_operation();
    // The operation stays open past 4 s, as in the test before; the held lock alone makes the
    // watchdog count the page as responding.
    auto page_transcription = state::TRANSCRIPTION_MUTEX().try_lock();  // the page's own transcription runs
    std::thread watchdog = start(core::watch_stop_and_paste);
    clock.advance(4100ms);
    watchdog.join();
    EXPECT_TRUE(logged("✅ EVENT DEBUG: Frontend responded to stop-and-paste event - transcription in progress"));
    EXPECT_FALSE(log.has("Frontend did not respond"));
    page_transcription->release();
    EXPECT_FALSE(log.has("Using direct command fallback"));
    EXPECT_TRUE(shell.scripts().empty());
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);  // the page closes it
}

TEST_F(ReleaseWatchdog, ADirectTriggerThatGetsTheLockAfterThePageClosedTheOperationSendsNothing) {
    open_operation();
    auto page_transcription = state::TRANSCRIPTION_MUTEX().try_lock();  // a transcription that began after the 4 s
    // Starts the direct trigger without the watchdog, while the lock is taken. Its first log line
    // shows that it is under way before the state changes.
    runtime::spawn(core::run_direct_trigger_fallback, "direct trigger");
    ASSERT_TRUE(eventually([&] { return log.has("🚀 DIRECT COMMAND: trigger_frontend_transcription called"); }));
    // The operation has to be closed before the lock is released. The other way round, the trigger
    // could take the lock while the operation still looked open and send its script.
    state::OPERATION_IN_PROGRESS = false;  // the page pastes and completes
    page_transcription->release();
    ASSERT_TRUE(
        eventually([&] { return log.has("✅ EVENT DEBUG: Direct command fallback successful: No operation needed"); }));
    EXPECT_TRUE(shell.scripts().empty());
}

TEST_F(ReleaseWatchdog, EmergencyTriggerComesHalfASecondAfterAFailedStop) {
    std::thread trigger = start(core::send_emergency_trigger);
    // The deadline is 500 ms after the start, so at 499 ms the sleep still counts as pending; one
    // more millisecond reaches it exactly, which is enough to wake.
    clock.advance(499ms);
    EXPECT_EQ(clock.pending(), 1);  // still asleep
    EXPECT_TRUE(shell.emitted().empty());
    clock.advance(1ms);
    trigger.join();
    EXPECT_EQ(shell.emitted_names(), std::vector<std::string>{"emergency-transcription-trigger"});
    EXPECT_TRUE(shell.emitted()[0].payload.is_null());
    EXPECT_TRUE(logged("🔄 Attempting direct frontend trigger as fallback"));
    EXPECT_TRUE(logged("✅ Emergency transcription trigger sent"));

    shell.fail_operation("emit", "bridge gone");
    std::thread again = start(core::send_emergency_trigger);
    // The clock is not set back between the runs: the second delay counts from where the first one
    // ended.
    clock.advance(500ms);
    again.join();
    EXPECT_TRUE(logged("❌ Emergency trigger also failed: bridge gone"));
}
