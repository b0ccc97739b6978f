/*
 * Feeds presses and releases to handle_global_shortcut at chosen times and checks the process-wide
 * flags, the events sent to the fake shell, the log lines and the calls of the follow-up hooks. An
 * accepted press opens an operation and starts recording; a release stops it if it can claim
 * WAITING_FOR_RELEASE and is at least 1000 ms after the last accepted event. The operation then
 * stays open until the page closes it, which the tests imitate by clearing OPERATION_IN_PROGRESS.
 * Since flags, hooks and clock are global, each test begins with a reset and ends by taking its
 * own hooks, clock and shell out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "core/hotkey/global_shortcut_handler.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "hotkey_test_support.h"
#include "shell/fake_shell.h"

using namespace dorva;
using namespace dorva::core;
using namespace dorva::state;
using namespace std::chrono_literals;
using os::ShortcutState;

namespace {

// Counts calls of a follow-up hook, which may come from another thread.
class HookCounter {
public:
    // Counting under the mutex means a waiter cannot miss a call between testing its condition and
    // going to sleep.
    void hit() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits (bounded) until at least n calls arrived, then reports the count.
    int wait_for(int n, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        // Expecting no call works by asking for one more than should come: wait_for(1, 50ms) uses
        // up the 50 ms and returns 0. With n = 0 the condition holds at once and there is no wait.
        changed_.wait_for(lock, limit, [&] { return count_ >= n; });
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    int count_ = 0;
};

// Installs a fake shell, a clock read from now_ and counting hooks. The counters and the shell's
// event list run on through a whole test, so tests with several rows or rounds must allow for
// earlier ones.
class ShortcutHandler : public ::testing::Test {
protected:
    void SetUp() override {
        hotkey_test::reset_core_state();
        shell::install(&shell_);
        // now_ is atomic because the clock may be read on a thread other than the test's own, as
        // in the race test.
        set_hotkey_clock([this] { return now_.load(); });
        auto& hooks = shortcut_follow_ups();
        // The hooks hold their counters, so a detached thread that outlives a
        // test can never count in the next one.
        hooks.show_popups_on_all_monitors = [c = popups_]() -> asio::awaitable<void> {
            c->hit();
            co_return;
        };
        hooks.operation_opened = [c = openings_] { c->hit(); };
        hooks.watch_stop_and_paste = [c = watchdogs_] { c->hit(); };
        hooks.send_emergency_trigger = [c = emergencies_] { c->hit(); };
        hooks.clear_popup_registry = [c = registry_clears_, usable = registry_usable_] {
            c->hit();
            return usable->load();
        };
        // This count has to turn up in the log line of the stop event.
        hooks.last_monitor_count = [] { return std::uint64_t{2}; };
    }
    void TearDown() override {
        // The clock's lambda holds this and the shell is a member, so both must be out of the
        // global slots before the fixture is destroyed.
        shortcut_follow_ups() = {};
        set_hotkey_clock(nullptr);
        shell::install(nullptr);
    }

    void at(std::uint64_t ms, ShortcutState state) {
        // The time is set before the call because the handler reads the clock while it runs.
        // Offsets count from kStart and may go backwards.
        now_ = kStart + ms;
        handle_global_shortcut(kDefault, state);
    }
    void press(std::uint64_t ms) { at(ms, ShortcutState::Pressed); }
    void release(std::uint64_t ms) { at(ms, ShortcutState::Released); }
    std::vector<std::string> events() const { return shell_.emitted_names(); }
    void expect_flags(bool op, bool rec, bool wait, const char* where) {
        EXPECT_EQ(OPERATION_IN_PROGRESS.load(), op) << where;
        EXPECT_EQ(RECORDING.load(), rec) << where;
        EXPECT_EQ(WAITING_FOR_RELEASE.load(), wait) << where;
    }

    static constexpr std::uint64_t kStart = 1'765'000'000'000;  // a realistic epoch time
    const os::Shortcut kDefault{os::kCtrl | os::kAlt, "v"};
    shell::FakeShell shell_;
    hotkey_test::LogCapture logs_;
    std::atomic<std::uint64_t> now_{kStart};
    std::shared_ptr<HookCounter> popups_ = std::make_shared<HookCounter>();
    std::shared_ptr<HookCounter> openings_ = std::make_shared<HookCounter>();
    std::shared_ptr<HookCounter> watchdogs_ = std::make_shared<HookCounter>();
    std::shared_ptr<HookCounter> emergencies_ = std::make_shared<HookCounter>();
    std::shared_ptr<HookCounter> registry_clears_ = std::make_shared<HookCounter>();
    // What the clear_popup_registry hook answers; false stands for a registry that could not be
    // cleared.
    std::shared_ptr<std::atomic<bool>> registry_usable_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace

TEST_F(ShortcutHandler, HoldFor1500msGivesOneStartAndOneStopWithItsWatchdog) {
    press(0);
    expect_flags(true, true, true, "after press");
    EXPECT_EQ(events(), std::vector<std::string>{"start-recording"});
    EXPECT_EQ(popups_->wait_for(1), 1);
    EXPECT_TRUE(logs_.has("✅ start-recording event emitted successfully"));

    // 1500 ms after the press is past the 1000 ms window, so this release is accepted.
    release(1500);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste"}));
    for (const auto& e : shell_.emitted()) EXPECT_TRUE(e.payload.is_null()) << e.event;
    expect_flags(true, false, false, "after release");  // the page closes the operation
    // An accepted release becomes the new reference point for the debounce.
    EXPECT_EQ(*LAST_HOTKEY_EVENT_MS().lock(), kStart + 1500);
    EXPECT_EQ(watchdogs_->wait_for(1), 1);
    // Waits out the 50 ms to show that the emergency trigger did not run beside the watchdog.
    EXPECT_EQ(emergencies_->wait_for(1, 50ms), 0);
    EXPECT_TRUE(logs_.has("📡 EVENT DEBUG: Emitting stop-and-paste event with monitor_count: 2"));
    EXPECT_TRUE(logs_.has("🎯 Direct release processing completed successfully"));
}

TEST_F(ShortcutHandler, AShortTapKeepsRecordingUntilTheNextTapsRelease) {
    press(0);
    EXPECT_TRUE(HOTKEY_HELD);
    release(300);
    EXPECT_TRUE(logs_.has("⚠️ Hotkey event debounced! Last event was 300ms ago"));
    expect_flags(true, true, true, "after the debounced release");
    // Whether the keys are down is told by every notification, taken or not.
    EXPECT_FALSE(HOTKEY_HELD);

    // The refused press must not count as an accepted event. If it moved the reference point to
    // 600, the release at 1100 would be only 500 ms later and would be dropped.
    press(600);
    EXPECT_TRUE(logs_.has("⚠️ Global operation already in progress, ignoring hotkey PRESS event"));
    EXPECT_TRUE(HOTKEY_HELD);
    release(1100);  // more than 1000 ms after the accepted press
    EXPECT_FALSE(HOTKEY_HELD);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste"}));
    expect_flags(true, false, false, "after the second release");
    EXPECT_EQ(openings_->wait_for(2, 50ms), 1);  // only the accepted press opened an operation
}

TEST_F(ShortcutHandler, AReleaseWithNothingWaitingChangesNothing) {
    struct Case {
        const char* what;
        std::function<void()> before;
    };
    // Each row brings about a state in which no release is awaited, by a different route.
    const Case cases[] = {
        {"idle", [] {}},
        {"a recording started by hand refuses the press",
         [this] {
             RECORDING = true;
             press(0);
             EXPECT_TRUE(logs_.has("⚠️ Recording already in progress or waiting for release, ignoring hotkey press"));
         }},
        {"the safety stop claimed the release",
         [this] {
             // Claims the release by the same true-to-false exchange the safety stop uses, leaving
             // the operation open with nothing waiting.
             press(0);
             bool expected = true;
             ASSERT_TRUE(WAITING_FOR_RELEASE.compare_exchange_strong(expected, false));
             RECORDING = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hotkey_test::reset_core_state();
        c.before();
        // Taken after the row's preparation, since the rows leave different flags behind: the
        // operation is open in the third but not in the first two.
        const bool op = OPERATION_IN_PROGRESS, rec = RECORDING;
        const auto emitted_before = events().size();
        const std::uint64_t last_before = *LAST_HOTKEY_EVENT_MS().lock();
        logs_.clear();
        // 5000 ms is far outside the debounce window, so the missing claim is what makes the
        // release have no effect.
        release(5000);
        EXPECT_TRUE(logs_.has("🔍 Release detected but not in waiting state - no action needed"));
        EXPECT_EQ(events().size(), emitted_before);
        expect_flags(op, rec, false, c.what);
        EXPECT_EQ(*LAST_HOTKEY_EVENT_MS().lock(), last_before);  // not an accepted event
    }
    // The counter covers all three rows together.
    EXPECT_EQ(watchdogs_->wait_for(1, 50ms), 0);
}

TEST_F(ShortcutHandler, PressesAfterAClaimedReleaseAreDebouncedFor1000ms) {
    press(0);
    release(1500);
    // Without this the next press would be refused for the open operation before the debounce is
    // reached.
    OPERATION_IN_PROGRESS = false;  // the page completed the operation
    // The last accepted event is the release at 1500: 2000 is 500 ms later and dropped, 2700 is
    // 1200 ms later and accepted.
    press(2000);
    EXPECT_TRUE(logs_.has("⚠️ Hotkey event debounced! Last event was 500ms ago"));
    expect_flags(false, false, false, "debounced press");
    press(2700);
    expect_flags(true, true, true, "press 1200 ms after the release");
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste", "start-recording"}));
}

TEST_F(ShortcutHandler, ADebounceComparesWithTheLastAcceptedEventNotTheLastNotification) {
    press(0);
    release(900);  // dropped: must not move the reference point
    // Exactly 1000 ms after the press is accepted, so the window excludes its upper end. Had the
    // release at 900 become the reference, this one would be 100 ms later and be dropped.
    release(1000);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste"}));
}

TEST_F(ShortcutHandler, AClockSetBackWrapsAndTheReleaseIsClaimed) {
    press(3'600'000);
    // The difference is unsigned: 0 - 3600000 wraps to 2^64 - 3600000, far above 1000, so the
    // event does not count as too early.
    release(0);  // an hour earlier than the press
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste"}));
    expect_flags(true, false, false, "after release");
}

TEST_F(ShortcutHandler, TheRegistryIsClearedOnlyWhileAPopupIsBelievedVisible) {
    struct Case {
        bool visible;
        bool registry_usable;
        int clears;
        bool line;
    };
    // clears is a running total because the counter is not reset between rows. In the third row
    // the hook is called, making 2, but answers false, so the log line is missing although the
    // flag is still lowered.
    const Case cases[] = {{false, true, 0, false}, {true, true, 1, true}, {true, false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "visible=" << c.visible << " usable=" << c.registry_usable);
        hotkey_test::reset_core_state();
        *registry_usable_ = c.registry_usable;
        press(0);
        // Set after the press, so that the release sees the row's value whatever the press did to
        // the flag.
        POPUP_VISIBLE = c.visible;
        logs_.clear();
        release(1500);
        EXPECT_FALSE(POPUP_VISIBLE.load());
        EXPECT_EQ(registry_clears_->wait_for(c.clears, 10ms), c.clears);
        EXPECT_EQ(logs_.has("🎯 Popup hidden immediately on release"), c.line);
        EXPECT_EQ(events().back(), "stop-and-paste");
    }
}

TEST_F(ShortcutHandler, AFailedStopEventStartsTheEmergencyTriggerInsteadOfTheWatchdog) {
    press(0);
    // Armed after the press, so the start event still goes out and the stop event is the one that
    // fails.
    shell_.fail_operation("emit", "page gone");
    release(1500);
    EXPECT_TRUE(logs_.has("❌ Stop event failed: page gone"));
    EXPECT_EQ(emergencies_->wait_for(1), 1);
    EXPECT_EQ(watchdogs_->wait_for(1, 50ms), 0);
    // The release stays claimed although its event failed, so a second release could not stop the
    // recording again.
    expect_flags(true, false, false, "after the failed stop");
}

TEST_F(ShortcutHandler, AFailedStartEventIsLoggedAndTheRecordingStands) {
    shell_.fail_operation("emit", "page gone");
    press(0);
    EXPECT_TRUE(logs_.has("❌ Failed to emit start-recording event: page gone"));
    // The flags stay up, so the release that follows can still be claimed.
    expect_flags(true, true, true, "after press");
}

TEST_F(ShortcutHandler, EmptyFollowUpHooksAreSkipped) {
    // Drops the hooks from SetUp. With no hook to ask, the monitor count is reported as 0.
    shortcut_follow_ups() = {};
    press(0);
    POPUP_VISIBLE = true;
    release(1500);
    EXPECT_EQ(events(), (std::vector<std::string>{"start-recording", "stop-and-paste"}));
    EXPECT_TRUE(logs_.has("📡 EVENT DEBUG: Emitting stop-and-paste event with monitor_count: 0"));
}

TEST_F(ShortcutHandler, AReleaseRacingTheSafetyStopHasExactlyOneWinner) {
    for (int round = 0; round < 200; ++round) {
        hotkey_test::reset_core_state();
        press(0);
        const auto before = events();
        // The shell keeps its events over all rounds, so each round counts only what it adds.
        const long stops_before = std::count(before.begin(), before.end(), "stop-and-paste");
        std::atomic<bool> timeout_won{false};
        // Both threads wait here for each other, which brings the two claims as close together as
        // possible.
        std::barrier start(2);
        std::thread timeout([&] {
            start.arrive_and_wait();
            bool expected = true;  // how recording_timeout_occurred claims the release
            timeout_won = WAITING_FOR_RELEASE.compare_exchange_strong(expected, false);
        });
        std::thread key([&] {
            start.arrive_and_wait();
            release(1500);
        });
        timeout.join();
        key.join();
        auto names = events();
        const long released_stops = std::count(names.begin(), names.end(), "stop-and-paste") - stops_before;
        // Either the release sent a stop event, 1 + 0, or the timeout took the claim, 0 + 1. A sum
        // of 2 would mean that both won, 0 that the claim was lost.
        ASSERT_EQ(released_stops + (timeout_won ? 1 : 0), 1) << "round " << round;
        ASSERT_FALSE(WAITING_FOR_RELEASE.load());
    }
}

TEST_F(ShortcutHandler, APressWhileTheLastDictationIsTranscribedIsRefusedAndHandedOnOnce) {
    auto refusals = std::make_shared<HookCounter>();
    shortcut_follow_ups().press_refused = [refusals] { refusals->hit(); };
    press(0);
    release(1500);
    // 344 ms after the release: the operation is still open.
    press(1844);
    EXPECT_TRUE(logs_.has("⚠️ Global operation already in progress, ignoring hotkey PRESS event"));
    // 344 ms would also be within the debounce window, but the open operation is checked first,
    // and that refusal is what calls the hook.
    EXPECT_EQ(refusals->wait_for(1, 50ms), 1);
    // 1100 ms after the accepted release, so past the window; it is ignored because the refused
    // press left nothing waiting.
    release(2600);
    expect_flags(true, false, false, "the refused press's release");

    // Once the page has closed the operation, a press is accepted and nothing is handed on.
    OPERATION_IN_PROGRESS = false;
    press(5000);
    expect_flags(true, true, true, "the next press");
    // Asks for a second refusal and gets none within 50 ms, so the accepted press did not call the
    // hook.
    EXPECT_EQ(refusals->wait_for(2, 50ms), 1);
}
