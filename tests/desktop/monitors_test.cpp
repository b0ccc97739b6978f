/*
 * Follows a monitor change from the shell's screen list to the restart notice. A fresh enumeration
 * compares its count with the last one and may mark a restart as pending; the notice is sent by a
 * separate call, and a shown flag lets it out only once. The cache, the commands and the restart
 * itself are tested on the same global state. Readings inside a test build on each other, so their
 * order matters, while the fixture's reset gives each test a count of 0 to start from.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/command_table.h"
#include "desktop/monitor_commands.h"
#include "desktop/monitors.h"
#include "desktop/restart_notice.h"
#include "desktop_fixture.h"
#include "support/await_task.h"
#include "support/eventually.h"

using namespace dorva;
using namespace dorva::desktop;
using dorva::testing::screen;
using namespace std::chrono_literals;

namespace {

// Each layout adds one screen to the one before, and A is the primary screen in all of them, so
// going from a longer list to a shorter one looks like unplugging.
const std::vector<shell::Screen> kOne = {screen("A", 0, 0, 1920, 1080, true)};
const std::vector<shell::Screen> kTwo = {screen("A", 0, 0, 1920, 1080, true), screen("B", 1920, 0, 1280, 1024)};
const std::vector<shell::Screen> kThree = {screen("A", 0, 0, 1920, 1080, true), screen("B", 1920, 0, 1280, 1024),
                                           screen("C", 3200, 0, 1024, 768)};

struct Monitors : dorva::testing::DesktopTest {
    // Builds a new table for each call and waits for the reply. Nothing is lost between calls,
    // because the settings and flags the commands work on are globals.
    CommandReply command(const std::string& name, json args = json::object()) {
        CommandTable table;
        add_monitor_commands(table);
        const CommandBody* body = table.find(name);
        EXPECT_NE(body, nullptr) << name;
        return dorva::testing::await_task(run_command_body(*body, CommandRequest{name, std::move(args), "main"}));
    }
    // Sets the screens and enumerates at once, past the cache. An answer queued on the fake
    // beforehand is used first, and these screens then serve the requests after it.
    Outcome<MonitorList> read(const std::vector<shell::Screen>& screens) {
        fake.set_screens(screens);
        return enumerate_monitors_fresh();
    }
};

}  // namespace

// The three readings go 0 to 2, 2 to 2 and 2 to 3, and each logs its own kind of change. None of
// them is a drop, so no restart is marked.
TEST_F(Monitors, EveryScreenInTheShellsOrderWithItsWholeRectangle) {
    auto first = read(kTwo);
    ASSERT_TRUE(first);
    // The last two numbers are width and height, not the right and bottom edges: screen B is 1280
    // wide from x = 1920, not 3200.
    EXPECT_EQ(first.value(), (MonitorList{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}));
    EXPECT_TRUE(logged("🔍 Starting fresh monitor enumeration..."));
    EXPECT_TRUE(logged("📺 Found monitor: 1280x1024 at (1920, 0)"));
    EXPECT_TRUE(logged("📺 Total monitors found: 2 (after fallback handling)"));
    EXPECT_TRUE(logged("🆕 First monitor enumeration: 2 monitors detected"));
    EXPECT_EQ(LAST_MONITOR_COUNT, 2u);
    EXPECT_FALSE(RESTART_PENDING);

    ASSERT_TRUE(read(kTwo));
    EXPECT_TRUE(logged("✅ Monitor configuration stable: 2 monitors (no change)"));
    ASSERT_TRUE(read(kThree));
    EXPECT_TRUE(logged("➕ Monitor configuration expanded: 2 → 3 monitors (monitor connected)"));
    EXPECT_EQ(LAST_MONITOR_COUNT, 3u);

    auto primary = get_primary_monitor();
    ASSERT_TRUE(primary);
    EXPECT_EQ(to_string(primary.value()), "(0, 0, 1920, 1080)");
}

// The change rules: which drops mark a restart as pending, and what each logs.
TEST_F(Monitors, ADropToOneMonitorMarksARestartOnlyFromTwoOrMoreWithAutoRestartOn) {
    // A restart is marked only when the new count is 1, the old one was at least 2, auto-restart
    // is on and the notice has not been shown. Three to two fails the first condition, and the
    // last two rows fail one of the others.
    struct Case {
        const char* name;
        std::vector<shell::Screen> before, after;
        bool auto_restart;
        bool shown_before;
        bool pending;
        const char* line;  // logged by the drop
    };
    const Case cases[] = {
        {"two to one", kTwo, kOne, true, false, true,
         "🔄 Triggering restart notification for WebView2 corruption prevention"},
        {"three to one", kThree, kOne, true, false, true,
         "📢 Restart notification will be triggered via monitor-change event"},
        {"three to two", kThree, kTwo, true, false, false,
         "➖ Monitor configuration reduced: 3 → 2 monitors (monitor disconnected)"},
        {"auto-restart off", kTwo, kOne, false, false, false,
         "➖ Monitor configuration reduced: 2 → 1 monitors (monitor disconnected)"},
        {"notice already shown", kTwo, kOne, true, true, false,
         "ℹ️ Restart notification already shown, skipping duplicate"},
    };
    for (const Case& c : cases) {
        // Puts the count back to 0, so the reading of the old layout is a first enumeration and
        // not a change from the previous row. The log is cleared as well, because rows share some
        // of their lines.
        reset();
        captured.clear();
        ASSERT_TRUE(read(c.before));
        // Both flags have to be set after the reset, which would overwrite them, and before the
        // second reading, which consults them.
        AUTO_RESTART_ENABLED = c.auto_restart;
        RESTART_NOTIFICATION_SHOWN = c.shown_before;
        auto after = read(c.after);
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(RESTART_PENDING, c.pending) << c.name;
        EXPECT_EQ(LAST_MONITOR_COUNT, c.after.size()) << c.name;
        EXPECT_TRUE(logged(c.line)) << c.name << "\n" << captured.all();
        // The transition line depends on the drop and the setting, not on the notice: in the last
        // row it is still logged although nothing is marked as pending.
        EXPECT_EQ(logged("🚨 CRITICAL TRANSITION: Dual→Single monitor detected - this causes WebView2 corruption"),
                  c.after.size() == 1 && c.auto_restart)
            << c.name;
        // The enumeration only marks; the notice goes out elsewhere.
        EXPECT_TRUE(fake.emitted().empty()) << c.name;
    }
}

// A list that could not be read says nothing about unplugged monitors, so the count falls from 2
// to 1 without marking a restart.
TEST_F(Monitors, AFailedReadingFallsBackToThePrimaryScreenAndNeverMarksARestart) {
    ASSERT_TRUE(read(kTwo));
    // Only the next request for the screens fails. The fallback asks again, gets the two screens
    // and takes the primary one, which is why a single rectangle comes back.
    fake.queue_screens_answer(Outcome<std::vector<shell::Screen>>::fail("display gone"));
    auto fallback = enumerate_monitors_fresh();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback.value(), (MonitorList{{0, 0, 1920, 1080}}));
    EXPECT_TRUE(logged("❌ EnumDisplayMonitors failed - trying primary monitor fallback"));
    EXPECT_TRUE(logged("✅ Using primary monitor fallback after enumeration failure: (0, 0, 1920, 1080)"));
    EXPECT_TRUE(logged("⚠️ Monitor configuration forced to 1 monitor (enumeration failed, previous: 2)"));
    EXPECT_EQ(LAST_MONITOR_COUNT, 1u);
    EXPECT_FALSE(RESTART_PENDING);

    // Neither the list nor the primary screen: an error, and the count stays.
    LAST_MONITOR_COUNT = 2;
    // Without a count the failure also hits the fallback's request. The count was set to 2 by hand
    // just before, so that an untouched value can be told from the 1 of the fallback.
    fake.fail_operation("screens", "display gone");
    auto failed = enumerate_monitors_fresh();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Failed to enumerate monitors and get primary fallback: Failed to get primary monitor dimensions");
    EXPECT_EQ(LAST_MONITOR_COUNT, 2u);
}

// An empty list is a successful reading, unlike a failed one. Replacing it with the primary screen
// therefore counts as a real drop from 2 to 1 and marks a restart.
TEST_F(Monitors, AnEmptyReadingTakesThePrimaryScreenOrStaysEmpty) {
    ASSERT_TRUE(read(kTwo));
    // No screen listed, then the primary screen answers: a drop to one.
    fake.queue_screens_answer(Outcome<std::vector<shell::Screen>>::ok({}));
    // The queued empty answer is used up first; the single screen set here then answers the
    // request for the primary one.
    auto fallback = read(kOne);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback.value(), (MonitorList{{0, 0, 1920, 1080}}));
    EXPECT_TRUE(logged("⚠️ No monitors found during enumeration - this may indicate monitor configuration change"));
    EXPECT_TRUE(logged("✅ Added primary monitor as fallback: (0, 0, 1920, 1080)"));
    EXPECT_TRUE(RESTART_PENDING);

    // No primary either: an empty list, not an error.
    auto empty = read({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().empty());
    EXPECT_TRUE(logged("❌ Failed to get primary monitor fallback: Failed to get primary monitor dimensions"));
    // With no fallback either, zero is stored as the count, whereas the failed reading in the test
    // above leaves the count alone.
    EXPECT_EQ(LAST_MONITOR_COUNT, 0u);
}

// The clock is replaced so that ages are exact. A cached answer skips the enumeration entirely, so
// the monitor count cannot change until the copy expires.
TEST_F(Monitors, AReadingIsKeptForOneSecondCountedFromTheStartOfTheCallThatTookIt) {
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{} + 1h};
    set_monitor_clock([&] { return now.load(); });
    fake.set_screens(kTwo);
    ASSERT_TRUE(enumerate_monitors_cached());
    const auto start = now.load();
    EXPECT_EQ(calls("screens"), 1);

    // Unplugged meanwhile: the cached copy still says two, and the count stays.
    fake.set_screens(kOne);
    // At 999 ms the copy still serves. At exactly 1000 ms, checked further down, it has expired
    // and the shell is asked a second time.
    for (auto age : {500ms, 999ms}) {
        now = start + age;
        auto cached = enumerate_monitors_cached();
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached.value().size(), 2u);
    }
    EXPECT_EQ(calls("screens"), 1);
    EXPECT_EQ(LAST_MONITOR_COUNT, 2u);

    now = start + 1000ms;
    auto fresh = enumerate_monitors_cached();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh.value().size(), 1u);
    EXPECT_EQ(LAST_MONITOR_COUNT, 1u);
    EXPECT_EQ(calls("screens"), 2);

    // A failed reading is passed on and stores nothing.
    now = start + 2500ms;
    // The copy taken at 1000 ms is 1500 ms old here, so a new reading is needed and fails. At 2600
    // ms the call fails again: had the failure renewed the old copy, that copy would be only 100
    // ms old and would be served.
    fake.fail_operation("screens", "display gone");
    EXPECT_FALSE(enumerate_monitors_cached());
    now = start + 2600ms;
    EXPECT_FALSE(enumerate_monitors_cached());
}

// Sending, dismissing and a failed emit all leave the shown flag set, and from then on the command
// only answers that the notice was already shown.
TEST_F(Monitors, TheNoticeGoesOutOnceAndADismissOrRestartCountsAsShown) {
    EXPECT_EQ(command("show_restart_notification").value, "Restart notification shown");
    EXPECT_EQ(command("show_restart_notification").value, "Notification already shown");
    auto notices = emitted("restart-notification");
    // An assertion, not an expectation, because the next check indexes the first element.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].payload, json::parse(R"({"title": "Dorvalint - Restart Required",
                "message": "Monitor disconnected. Dorvalint needs to restart to prevent a failure of its main page's web view and maintain functionality.",
                "show_countdown": true, "countdown_seconds": 10, "buttons": ["Restart Now", "Restart Later"]})"));
    EXPECT_TRUE(logged("📢 RESTART NOTIFICATION: Sent notification to frontend for user approval"));

    // A failed emit is not reported, and the notice still counts as shown.
    reset();
    // The flag is not taken back when the emit fails, so the second command does not try again.
    fake.fail_operation("emit", "no page");
    EXPECT_EQ(command("show_restart_notification").value, "Restart notification shown");
    EXPECT_EQ(command("show_restart_notification").value, "Notification already shown");

    reset();
    RESTART_PENDING = true;
    EXPECT_EQ(command("is_restart_pending").value, true);
    // Dismissing does two things: it ends the pending restart and counts as shown, although no
    // notice was sent since the reset.
    EXPECT_EQ(command("dismiss_restart_notification").value, "Restart notification dismissed");
    EXPECT_TRUE(logged("ℹ️ Restart notification dismissed by user"));
    EXPECT_EQ(command("is_restart_pending").value, false);
    EXPECT_EQ(command("show_restart_notification").value, "Notification already shown");
    // A later drop only logs that the notice was shown.
    ASSERT_TRUE(read(kTwo));
    // This is a drop that would normally mark a restart; the flag set by the dismissal prevents
    // it.
    ASSERT_TRUE(read(kOne));
    EXPECT_FALSE(RESTART_PENDING);
    EXPECT_TRUE(logged("ℹ️ Restart notification already shown, skipping duplicate"));
}

// The call answers at once and claims the notice even while it is held back, so a second call is
// turned away before anything has been sent. The held notice goes out by itself once the operation
// closes.
TEST_F(Monitors, DuringADictationTheNoticeWaitsUntilItsOperationIsClosed) {
    state::OPERATION_IN_PROGRESS = true;
    EXPECT_EQ(send_restart_notification(), "Restart notification shown");
    EXPECT_TRUE(logged("⏳ RESTART NOTIFICATION: Held back until the dictation under way has ended"));
    // Gives a notice that ignored the open operation time to appear; without the pause the check
    // below could pass too early.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(emitted("restart-notification").empty());
    EXPECT_EQ(send_restart_notification(), "Notification already shown");
    state::OPERATION_IN_PROGRESS = false;
    EXPECT_TRUE(dorva::testing::eventually([&] { return !emitted("restart-notification").empty(); }));
    EXPECT_EQ(emitted("restart-notification").size(), 1u);
    // The line is written after the emit, on the thread that sent it.
    EXPECT_TRUE(dorva::testing::eventually(
        [&] { return logged("📢 RESTART NOTIFICATION: Sent notification to frontend for user approval"); }));
}

// Checking and setting the shown flag must be one step. If they were separate, two threads could
// both find it unset and both send.
TEST_F(Monitors, TwoCallersAtTheSameMomentSendOneNotice) {
    for (int round = 0; round < 50; ++round) {
        // Only this flag is reset per round. The fake keeps all events, so the 50 rounds must add
        // up to 50 notices at the end.
        RESTART_NOTIFICATION_SHOWN = false;
        std::atomic<bool> go{false};
        std::atomic<int> shown{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i)
            callers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                if (send_restart_notification() == "Restart notification shown") ++shown;
            });
        go = true;
        // All threads are joined before the assertion, so the counter is final and no joinable
        // thread is destroyed if the assertion returns early.
        for (auto& t : callers) t.join();
        ASSERT_EQ(shown, 1) << "round " << round;
    }
    EXPECT_EQ(emitted("restart-notification").size(), 50u);
}

TEST_F(Monitors, AutoRestartSettingIsABooleanAndStaysOutOfStorage) {
    EXPECT_EQ(command("get_auto_restart_enabled").value, true);
    EXPECT_EQ(command("set_auto_restart_enabled", {{"enabled", false}}).value, "Auto-restart enabled: false");
    EXPECT_TRUE(logged("🔄 Auto-restart on monitor transition set to: false"));
    EXPECT_EQ(command("get_auto_restart_enabled").value, false);
    // With the setting off, a drop from 2 to 1 must not mark a restart, which shows that the
    // command changes the rule itself and not just the value it reports.
    ASSERT_TRUE(read(kTwo));
    ASSERT_TRUE(read(kOne));
    EXPECT_FALSE(RESTART_PENDING);

    // The text "true" is not converted to a boolean: the command fails and the setting keeps its
    // value of false.
    CommandReply wrong = command("set_auto_restart_enabled", {{"enabled", "true"}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(command("get_auto_restart_enabled").value, false);
    EXPECT_EQ(command("set_auto_restart_enabled", {{"enabled", true}}).value, "Auto-restart enabled: true");
}

// The direct call clears the pending mark and sets the shown flag, so no notice can follow a
// restart that has already been asked for.
TEST_F(Monitors, RestartCountsTheNoticeAsShownAndAsksTheShellToRestart) {
    RESTART_PENDING = true;
    restart_application();
    EXPECT_EQ(fake.restarts(), 1);
    EXPECT_FALSE(RESTART_PENDING);
    EXPECT_TRUE(RESTART_NOTIFICATION_SHOWN);
    EXPECT_TRUE(logged("🔄 RESTART TRIGGERED: Gracefully restarting application for WebView2 corruption prevention"));
    // Without a worker there is nothing to stop.
    EXPECT_FALSE(logged("✅ Whisper service terminated for restart"));
}

// Waiting for this command in the usual way would block the test for good, so it is started on its
// own thread pool and watched from outside.
TEST_F(Monitors, TheRestartCommandNeverAnswers) {
    // The task is still suspended when the test returns, so the table and the flag it uses are
    // static and outlive the test body.
    static const CommandTable table = [] {
        CommandTable t;
        add_monitor_commands(t);
        return t;
    }();
    static std::atomic<bool> answered{false};
    // A runtime of its own, never destroyed: the unanswered task stays pending to the end.
    auto* own = new asio::thread_pool(1);
    asio::co_spawn(
        *own,
        []() -> asio::awaitable<void> {
            (void)co_await run_command_body(*table.find("trigger_app_restart"),
                                            CommandRequest{"trigger_app_restart", json::object(), "main"});
            // Reached only if the command replies, so a flag that stays false shows that the task
            // is still waiting.
            answered = true;
        },
        asio::detached);
    EXPECT_TRUE(dorva::testing::eventually([&] { return fake.restarts() > 0; }, 1s));
    EXPECT_EQ(fake.restarts(), 1);
    // The restart has been seen by now; the extra time lets a reply that comes just after it show
    // up.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(answered);
}
