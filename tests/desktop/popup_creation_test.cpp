/*
 * Drives the recording popups against a fake shell: where they are placed, how they are created,
 * replaced and closed, and how a forgotten one is removed. There are two ways in. A press opens
 * one popup per monitor and leaves the registry and the timers alone, while the
 * show_recording_popup command opens a single registered popup with a fallback timer and a close
 * handler. The flags, the registry and the last monitor count outlive a single call, so the tests
 * that repeat commands or timer runs call reset() before each round. TimerGate holds fallback
 * timers still while a test looks at them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "common/command_table.h"
#include "desktop/popup_commands.h"
#include "desktop/popup_creation.h"
#include "desktop_fixture.h"
#include "support/await_task.h"
#include "support/eventually.h"

using namespace dorva;
using namespace dorva::desktop;
using dorva::testing::screen;
using namespace std::chrono_literals;

namespace {

const std::vector<shell::Screen> kOne = {screen("A", 0, 0, 1920, 1080, true)};
const std::vector<shell::Screen> kTwo = {screen("A", 0, 0, 1920, 1080, true), screen("B", 1920, 0, 1280, 1024)};

// Fallback timers sleep here until the test lets them go on, one second per tick.
class TimerGate {
public:
    // The hook ignores the length it is asked to sleep and blocks until open_ is set. It captures
    // this, so it must not be called once the gate is gone; the destructor sees to that.
    TimerGate() {
        set_fallback_timer_sleep([this](std::chrono::seconds) {
            std::unique_lock lock(mutex_);
            ++asleep_;
            changed_.notify_all();
            // Waiting gives up the mutex, so other timers can enter the hook and open() can set
            // the flag. The predicate also lets a timer that arrives after open() pass straight
            // through.
            changed_.wait(lock, [&] { return open_; });
        });
    }
    // The order matters: cancel, open, wait for the timers to end, then remove the hook.
    ~TimerGate() {
        // Running timers end at their next check.
        state::FALLBACK_TIMERS_CANCELLED = true;
        // The cancel flag is already set, so a woken timer finds it at its next check. Opening
        // first could let a timer race through its remaining seconds, since every sleep now
        // returns at once, and reach its cleanup.
        open();
        // A timer still running after this point could lock a destroyed mutex through the hook, so
        // the count has to reach zero before the members go away.
        EXPECT_TRUE(dorva::testing::eventually([] { return running_fallback_timers() == 0; }));
        set_fallback_timer_sleep(nullptr);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns false if fewer than n sleeps have begun within five seconds, so a timer that never
    // starts fails the test instead of hanging it.
    bool wait_asleep(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return asleep_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Goes from false to true once and never back; a gate cannot be closed again.
    bool open_ = false;
    // Counts sleeps begun, not timers asleep now: it is never lowered, so after open() one timer
    // can add to it many times.
    int asleep_ = 0;
};

// Fixture for both ways of opening popups: press() for the one per monitor, command() for the
// single registered one.
struct Popups : dorva::testing::DesktopTest {
    void SetUp() override {
        DesktopTest::SetUp();
        // The window handler setup gives every window: hide, refuse the close.
        fake.hooks.window_event = [this](const std::string& label, shell::WindowEvent& event) {
            (void)fake.hide_window(label);
            // Because the close is refused, close_window leaves the window in the fake, merely
            // hidden. A test that needs it gone has to call destroy_window.
            event.prevent_close();
        };
    }
    void press() { dorva::testing::await_task(show_popups_on_all_monitors()); }
    // Runs a popup command through a fresh table, as a request from the main window, and waits for
    // its reply. The result of find() is dereferenced unchecked, so the name must be one that
    // add_popup_commands registers.
    CommandReply command(const std::string& name, json args = json::object()) {
        CommandTable table;
        add_popup_commands(table);
        return dorva::testing::await_task(
            run_command_body(*table.find(name), CommandRequest{name, std::move(args), "main"}));
    }
};

}  // namespace

// In the expected values x is the left edge plus half the width minus 45: 1920 + 640 - 45 = 2515.
// For index 0, y is the top plus 85% of the height, cut to a whole number: 768 gives 652.8, so
// 652. For the other indexes it lies 112 above the bottom edge: 100 + 1024 - 112 = 1012.
TEST_F(Popups, PositionsAreCentredNearTheBottomOfEachMonitor) {
    struct Case {
        std::size_t index;
        MonitorRect monitor;
        PopupPosition at;
    };
    // The last case overflows 32 bits on both axes: x would be max - 10 + 500 - 45, which is max +
    // 445. Wrapping would give a large negative position, far off every screen.
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {0, {0, 0, 1920, 1080}, {915, 918}},
        {1, {1920, 0, 1280, 1024}, {2515, 912}},
        {0, {0, -200, 1920, 1080}, {915, 718}},          // the first monitor's own top counts too
        {0, {0, 1080, 1920, 1080}, {915, 1998}},         // a primary below another monitor
        {0, {-1920, -1080, 1920, 1080}, {-1005, -162}},  // and one left of and above the origin
        {0, {0, 0, 1365, 768}, {637, 652}},              // the half width truncates before 45 comes off
        {2, {-1280, 100, 1280, 1024}, {-685, 1012}},
        {1, {max - 10, max - 10, 1000, 1000}, {max, max}},  // clamped, not wrapped
    };
    for (const Case& c : cases) EXPECT_EQ(popup_position(c.index, c.monitor), c.at) << to_string(c.monitor);
    // Index 0 carries no suffix, so the first monitor's popup has the same label as the one the
    // command opens, and the two cannot exist side by side.
    EXPECT_EQ(popup_label(0), "recording-popup");
    EXPECT_EQ(popup_label(2), "recording-popup-monitor-2");
}

TEST_F(Popups, APressOpensOneUnfocusedPopupPerMonitorAtItsPhysicalPosition) {
    fake.set_screens(kTwo);
    press();
    auto first = fake.window("recording-popup");
    auto second = fake.window("recording-popup-monitor-1");
    ASSERT_TRUE(first && second) << captured.all();
    EXPECT_EQ(std::make_pair(first->x, first->y), std::make_pair(915, 918));
    EXPECT_EQ(std::make_pair(second->x, second->y), std::make_pair(2515, 912));
    for (const auto& w : {*first, *second}) {
        EXPECT_TRUE(w.visible);
        // The spec keeps what was asked for at creation, while w.visible and w.x show the window
        // as it is now. That is how a popup can be visible here although its spec says hidden.
        const shell::WindowSpec& spec = w.spec;
        EXPECT_EQ(spec.page, "recording-popup.html");
        EXPECT_EQ(spec.title, "Dorvalint Recording");
        EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(90, 32));
        EXPECT_FALSE(spec.visible);  // built hidden, moved, then shown
        EXPECT_FALSE(spec.focus);
        EXPECT_FALSE(spec.webview_focus);
        EXPECT_TRUE(spec.input_passthrough);
        EXPECT_TRUE(spec.always_on_top && spec.skip_taskbar && spec.transparent && spec.closable);
        EXPECT_TRUE(spec.above_fullscreen);
        EXPECT_FALSE(spec.decorations || spec.shadow || spec.resizable || spec.minimizable || spec.maximizable);
    }
    EXPECT_TRUE(
        logged("🔧 Setting PHYSICAL position for 'recording-popup-monitor-1' to: PhysicalPosition { x: 2515, y: 912 }"));
    EXPECT_TRUE(logged("✅ Center-bottom popup shown on monitor 1"));
    auto states = emitted("recording-state");
    // One event goes out per popup, so two monitors give two.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].payload["isRecording"], true);
    EXPECT_GT(states[0].payload["timestamp"].get<std::uint64_t>(), 1600000000000u);
    // The press path registers nothing and starts no timer.
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    EXPECT_EQ(running_fallback_timers(), 0);
    // The first press after start cleans up, and reports no change.
    EXPECT_TRUE(logged("🧹 AGGRESSIVE FORCE CLEANUP: Running cleanup regardless of conditions"));
    // Going from no known count to two monitors is not a change; a report needs an earlier reading
    // to compare with.
    EXPECT_TRUE(emitted("monitor-change").empty());

    // The next press within the cache's second finds the old popups and replaces them.
    captured.clear();
    // The first press stored its count, which is why the line below has 2 for last_monitors as
    // well as for the monitors found now.
    press();
    EXPECT_TRUE(logged(
        "🔧 AGGRESSIVE FORCE CLEANUP: Cleanup needed - existing_popups: 2, current_monitors: 2, last_monitors: 2"));
    // Clearing the log does not reset the recorded calls, so this covers both presses, one
    // creation each. The popup of monitor 1 is not counted under the shorter label, or the total
    // would be 4.
    EXPECT_EQ(calls("create_window recording-popup"), 2);
    EXPECT_TRUE(fake.window("recording-popup-monitor-1"));
}

TEST_F(Popups, AChangeInTheMonitorCountIsReportedAndTwoToOneAsksForARestartOnce) {
    struct Step {
        std::vector<shell::Screen> screens;
        const char* change_type;  // null: no monitor-change
        bool needs_restart;
    };
    const Step steps[] = {
        {kTwo, nullptr, false},
        {kOne, "disconnected", true},
        {kTwo, "connected", false},
        {kOne, "disconnected", true},  // the notice went out already
    };
    // The first step expects no event, so this starting zero never reaches an expected payload.
    std::uint64_t previous = 0;
    // Number of monitor-change events expected so far. The recorded events pile up over the steps,
    // so each step compares against the running total, which ends at 3.
    std::size_t changes = 0;
    for (const Step& step : steps) {
        fake.set_screens(step.screens);
        // A reading stays cached for a second, and the steps run faster than that. Without this a
        // press would still see the previous step's screens and report no change.
        clear_monitor_cache();
        press();
        auto events = emitted("monitor-change");
        if (!step.change_type) {
            EXPECT_EQ(events.size(), changes);
        } else {
            ASSERT_EQ(events.size(), ++changes);
            // The whole payload is compared, so an extra or missing key fails too, and
            // restart_reason must be present as null when no restart is needed.
            json expected = {
                {"previous_count", previous},
                {"current_count", step.screens.size()},
                {"change_type", step.change_type},
                {"needs_restart", step.needs_restart},
                {"restart_reason", step.needs_restart
                                       ? json("WebView2 corruption prevention for dual→single monitor transition")
                                       : json(nullptr)}};
            EXPECT_EQ(events.back().payload, expected);
        }
        previous = step.screens.size();
        // The main window plus one popup per monitor. After a step from two to one this also
        // proves that the popup of the lost monitor was destroyed.
        EXPECT_EQ(fake.window_labels().size(), 1 + step.screens.size());
    }
    // Steps two and four both set needs_restart, but the notice is sent for the first of them
    // alone; the second is answered with "already shown".
    EXPECT_EQ(emitted("restart-notification").size(), 1u);
    EXPECT_TRUE(logged("✅ Restart notification triggered: Restart notification shown"));
    EXPECT_TRUE(logged("✅ Restart notification triggered: Notification already shown"));
    EXPECT_TRUE(logged("✅ PROACTIVE CLEANUP: Aggressive cleanup completed"));
    EXPECT_TRUE(logged("🧹 PROACTIVE CLEANUP: Destroyed 'recording-popup-monitor-1'"));
}

TEST_F(Popups, AFailedReadingCountsAsOneMonitorAndUsesThePrimaryScreen) {
    // A remembered count of 2 turns the assumed single monitor into a visible 2 → 1 change.
    LAST_MONITOR_COUNT = 2;
    using Answer = Outcome<std::vector<shell::Screen>>;
    // Queued answers are used up before the standing screen list. The press asks three times here:
    // two failures, then kOne, from which the popup gets 960 - 45 = 915 and 918.
    fake.queue_screens_answer(Answer::fail("display gone"));  // the reading
    fake.queue_screens_answer(Answer::fail("display gone"));  // its primary fallback
    fake.set_screens(kOne);                                   // the popup's own fallback
    press();
    EXPECT_TRUE(logged("⚠️ Monitor enumeration failed, using fallback"));
    EXPECT_TRUE(logged("🔧 MONITOR CHANGE DETECTED: 2 → 1 monitors"));
    EXPECT_TRUE(logged("🔧 Primary monitor fallback position: (915, 918) on 1920x1080"));
    EXPECT_TRUE(logged("✅ Primary monitor fallback popup shown"));
    auto popup = fake.window("recording-popup");
    ASSERT_TRUE(popup);
    EXPECT_EQ(std::make_pair(popup->x, popup->y), std::make_pair(915, 918));
}

// A failed move is logged and the popup is still shown where it was built; the next monitor then
// gets its own popup as usual.
TEST_F(Popups, OneFailingMonitorDoesNotStopTheOthers) {
    fake.set_screens(kTwo);
    fake.fail_operation("set_window_position recording-popup", "no such screen");
    add("recording-popup-monitor-1");
    // The leftover is hidden so that the visibility check after the press means something: a popup
    // that had merely survived would still be hidden.
    ASSERT_TRUE(fake.hide_window("recording-popup-monitor-1"));
    LAST_MONITOR_COUNT = 2;  // no change, and the leftover is cleaned first
    press();
    EXPECT_TRUE(logged("⚠️ Failed to set physical position for 'recording-popup': no such screen"));
    EXPECT_TRUE(logged("✅ Window 'recording-popup' shown successfully"));
    EXPECT_TRUE(fake.window("recording-popup-monitor-1")->visible);

    // An existing label counts as success, not as an error, and nothing new is created.
    Status existing = dorva::testing::await_task(show_popup_window("recording-popup", 1, 2, true));
    EXPECT_TRUE(existing);
    EXPECT_TRUE(logged("⚠️ Popup 'recording-popup' already exists, skipping"));
    // Given without a label, the failure applies to whichever window is created next, here that of
    // monitor 4.
    fake.fail_operation("create_window", "out of memory");
    Status failed = dorva::testing::await_task(show_popup_window("recording-popup-monitor-4", 1, 2, true));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to create popup window 'recording-popup-monitor-4': out of memory");
}

TEST_F(Popups, TheCommandOpensOneRegisteredPopupWithATimerAndACloseHandler) {
    // The gate has to be in place before the command starts its timer. It then holds the timer in
    // its first sleep, which keeps the running count at exactly 1 below.
    TimerGate gate;
    CommandReply reply = command("show_recording_popup", {{"x", 100}, {"y", 200}, {"isRecording", true}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, nullptr);
    auto popup = fake.window("recording-popup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->visible);
    // The command's coordinates are logical pixels, whereas a press places its popups in physical
    // ones.
    EXPECT_EQ(popup->spec.position, (shell::WindowPosition{100, 200, shell::PixelUnit::Logical}));
    EXPECT_FALSE(popup->spec.focus);
    EXPECT_TRUE(state::POPUP_VISIBLE);
    EXPECT_TRUE(POPUP_REGISTRY().read()->count("recording-popup"));
    EXPECT_FALSE(POPUP_CREATION_LOCK);
    // Opening a popup must leave the cancel flag clear, or the new timer would end at its first
    // check.
    EXPECT_FALSE(state::FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(gate.wait_asleep(1));
    EXPECT_EQ(running_fallback_timers(), 1);
    EXPECT_EQ(emitted("recording-state").size(), 1u);
    EXPECT_TRUE(logged("🎯 Position: (100, 200)"));
    EXPECT_TRUE(logged("✅ Popup creation verification passed - exactly 1 popup exists"));
    EXPECT_TRUE(logged("🔓 Creation unlocked"));

    // A close request only hides it; the registry forgets it and the timers stop.
    ASSERT_TRUE(fake.close_window("recording-popup"));
    EXPECT_FALSE(fake.window("recording-popup")->visible);
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    // The timer itself is still held by the gate here. The flag is what makes it end once the
    // gate's destructor lets it go.
    EXPECT_TRUE(state::FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(logged("🗑️ Popup removed from registry"));

    // The popups a press opens have no such handler.
    ASSERT_TRUE(fake.destroy_window("recording-popup"));
    // A line left by the first close would otherwise fail the check at the end.
    captured.clear();
    press();
    ASSERT_TRUE(fake.close_window("recording-popup"));
    EXPECT_FALSE(logged("🔒 Popup window close requested"));
}

// The guards answer in two ways. A popup believed visible or found in the registry gives a quiet
// null, while an existing popup window, a creation under way or a failing shell gives an error.
TEST_F(Popups, TheCommandRefusesWhileAPopupIsBelievedOpenOrExists) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> error;  // none: answered null
    };
    const Case cases[] = {
        {"believed visible", [] { state::POPUP_VISIBLE = true; }, std::nullopt},
        {"registered", [] { POPUP_REGISTRY().lock()->emplace("recording-popup", true); }, std::nullopt},
        {"another monitor's popup", [this] { add("recording-popup-monitor-1"); }, "Popup already exists: 1 windows found"},
        {"a creation under way", [] { POPUP_CREATION_LOCK = true; }, "Popup creation already in progress"},
        {"a failing shell", [this] { fake.fail_operation("create_window", "no display"); },
         "Failed to create popup window: no display"},
    };
    for (const Case& c : cases) {
        reset();
        // Popups left by the previous case would trip the existing-window guard and hide the one
        // under test. The main window must stay, as it is the caller.
        for (const auto& label : fake.window_labels())
            if (label != "main") (void)fake.destroy_window(label);
        // Runs after the clean-up, which would undo it, and sets up a single obstacle so that the
        // answer can be put down to that guard.
        c.arrange();
        CommandReply reply = command("show_recording_popup", {{"x", 1}, {"y", 2}, {"isRecording", true}});
        if (c.error) {
            EXPECT_FALSE(reply.ok) << c.name;
            EXPECT_EQ(reply.error, *c.error) << c.name;
        } else {
            EXPECT_TRUE(reply.ok && reply.value == nullptr) << c.name;
        }
        EXPECT_FALSE(fake.window("recording-popup")) << c.name;
        // The guard is released, except the one a running call holds.
        EXPECT_EQ(POPUP_CREATION_LOCK.load(), std::string(c.name) == "a creation under way") << c.name;
        EXPECT_EQ(running_fallback_timers(), 0) << c.name;
    }
    POPUP_CREATION_LOCK = false;
    CommandReply wrong = command("show_recording_popup", {{"x", "1"}, {"y", 2}, {"isRecording", true}});
    EXPECT_FALSE(wrong.ok);
}

TEST_F(Popups, TwoCommandsAtOnceOpenOnePopup) {
    // Each round can start a timer; the gate keeps them asleep and ends them all when the test is
    // over.
    TimerGate gate;
    for (int round = 0; round < 20; ++round) {
        reset();
        (void)fake.destroy_window("recording-popup");
        // Both threads spin on this flag so that their calls begin as close together as possible
        // instead of one after the other.
        std::atomic<bool> go{false};
        std::vector<std::thread> callers;
        std::atomic<int> refused{0};
        for (int i = 0; i < 2; ++i)
            callers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                Status s = show_recording_popup(5, 5, true);
                // The loser's answer depends on timing: an error while the winner holds the
                // creation lock, or a quiet success once the popup counts as visible. Both are
                // allowed.
                if (!s) {
                    EXPECT_EQ(s.error(), "Popup creation already in progress");
                    ++refused;
                }
            });
        go = true;
        // The threads use this round's locals by reference, so they must end before the round
        // does.
        for (auto& t : callers) t.join();
        EXPECT_TRUE(fake.window("recording-popup"));
        EXPECT_FALSE(POPUP_CREATION_LOCK);
    }
    // Twenty rounds with one creation each. A single round in which both callers got through would
    // make it 21.
    EXPECT_EQ(calls("create_window recording-popup"), 20);
}

// The fallback timer, run on this thread with an instant clock.
TEST_F(Popups, TheFallbackTimerRemovesAForgottenPopupAfter35sOr150s) {
    struct Case {
        bool extended;
        bool popup;
        int cancel_after;  // seconds; 0: never
        int sleeps;
        const char* line;
        bool destroyed;
    };
    const Case cases[] = {
        {false, true, 0, 35, "⚠️ Fallback cleanup: Force destroying after 35s timeout", true},
        {true, true, 0, 150, "⚠️ Fallback cleanup: Force destroying after 2.5 minutes timeout", true},
        {false, true, 7, 7, "🚫 Fallback timer cancelled (7s elapsed)", false},
        {false, false, 0, 35, "✅ Fallback timer expired but popup already closed", false},
    };
    for (const Case& c : cases) {
        // The third case leaves the cancel flag set. It must be clear again before the fourth,
        // which would otherwise stop short of its 35 sleeps.
        reset();
        captured.clear();
        (void)fake.destroy_window("recording-popup");
        if (c.popup) add("recording-popup");
        state::EXTENDED_RECORDING_MODE = c.extended;
        // The state is that of an open popup mid-operation, so the checks below can tell whether
        // the timer cleared it.
        state::POPUP_VISIBLE = true;
        state::OPERATION_IN_PROGRESS = true;
        POPUP_REGISTRY().lock()->emplace("recording-popup", true);
        int sleeps = 0;
        set_fallback_timer_sleep([&](std::chrono::seconds s) {
            EXPECT_EQ(s, 1s);
            // The flag is raised during the seventh sleep and seen at the check after it, so there
            // is no eighth. With cancel_after 0 the comparison never holds, as the count starts at
            // 1.
            if (++sleeps == c.cancel_after) state::FALLBACK_TIMERS_CANCELLED = true;
        });
        run_popup_fallback_timer();
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_TRUE(logged(std::string("⏱️ Starting fallback timer: ") + (c.extended ? "150" : "35") +
                           " seconds (extended mode: " + (c.extended ? "true" : "false") + ")"));
        EXPECT_TRUE(logged(c.line)) << captured.all();
        // The window is also absent when the case never added one, hence the test of c.popup.
        EXPECT_EQ(!fake.window("recording-popup") && c.popup, c.destroyed);
        // The flags and the registry change only together with a forced destroy. A timer that was
        // cancelled, or that finds the popup gone, leaves them as they were.
        EXPECT_EQ(state::POPUP_VISIBLE.load(), !c.destroyed);
        EXPECT_EQ(state::OPERATION_IN_PROGRESS.load(), !c.destroyed);
        EXPECT_EQ(POPUP_REGISTRY().read()->empty(), c.destroyed);
    }
}
