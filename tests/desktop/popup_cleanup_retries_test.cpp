/*
 * Drives the popup clean-up against a fake desktop and checks three things after each run: which
 * windows are left, the shared popup state (visible flag, registry, creation lock, in-progress
 * guard) and the order of the logged steps. A run tries to destroy the popups up to three times,
 * looks for a lost monitor from the second attempt on, and falls back to hiding when destroying
 * keeps failing. Its result depends on whether a popup is still visible at the end, not on whether
 * the windows are gone. The last test reaches the same clean-up through the commands, where hiding
 * continues in the background.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/command_table.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_commands.h"
#include "desktop_fixture.h"
#include "support/await_task.h"
#include "support/eventually.h"

using namespace dorva;
using namespace dorva::desktop;
using dorva::testing::screen;
using namespace std::chrono_literals;

namespace {

struct CleanupWithRetries : dorva::testing::DesktopTest {
    Status run() { return dorva::testing::await_task(cleanup_popups_with_retries()); }
    // Both popups exist as windows, but just the first is in the registry. A clean-up that went by
    // the registry alone would leave recording-popup-monitor-1 behind, so the tests also prove
    // that popups are found among the windows.
    void two_popups() {
        add("recording-popup");
        add("recording-popup-monitor-1");
        state::POPUP_VISIBLE = true;
        POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    }
    // The attempt, retry and fallback lines, in order.
    std::vector<std::string> road() const {
        // Tests compare this list exactly, so a new log message containing one of these markers
        // changes their expected values. Details such as a failed destroy of one window are left
        // out here and checked with logged().
        return lines_with({"🗑️ Attempt ", "⚠️ EMERGENCY CLEANUP: ", "🚨 EMERGENCY: ", "⏳ Retry wait",
                           "⚠️ Direct failed", "ℹ️ No monitor disconnection", "✅ All popups verified closed",
                           "ℹ️ No popup found"});
    }
};

}  // namespace

TEST_F(CleanupWithRetries, RemovesEveryPopupAndVerifies) {
    two_popups();
    ASSERT_TRUE(run());
    EXPECT_EQ(fake.window_labels(), (std::vector<std::string>{"main"}));
    EXPECT_EQ(road(), (std::vector<std::string>{"🗑️ Attempt 1 - destroying 2 popup windows",
                                                "✅ All popups verified closed"}));
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    EXPECT_FALSE(POPUP_CLEANUP_IN_PROGRESS);
    EXPECT_TRUE(logged("✅ Verified closed"));
    EXPECT_TRUE(logged("✅ Verification passed"));
}

// The flag and the registry claim a popup that has no window. The run must still clear both, or
// the stale state would outlive the popup, and it must not count the empty search as a failure
// that needs the fallback.
TEST_F(CleanupWithRetries, WithNothingToRemoveItStillClearsTheState) {
    state::POPUP_VISIBLE = true;
    POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    ASSERT_TRUE(run());
    EXPECT_EQ(road(), (std::vector<std::string>{"ℹ️ No popup found"}));
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    EXPECT_TRUE(logged("🧹 Registry cleared"));
    EXPECT_TRUE(logged("✅ Verified closed"));
    EXPECT_TRUE(logged("✅ Verification passed"));
    EXPECT_FALSE(logged("⚠️ Direct failed, trying cleanup"));
}

TEST_F(CleanupWithRetries, OneRunAtATime) {
    two_popups();
    // Setting the guard by hand stands for another run in progress. The second request answers
    // success without touching anything: main and both popups make the 3 windows. It must not
    // clear a guard it did not take, since that would let a third run start beside the first.
    POPUP_CLEANUP_IN_PROGRESS = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(logged("🚫 Cleanup already in progress - skipping duplicate request"));
    EXPECT_EQ(fake.window_labels().size(), 3u);
    EXPECT_TRUE(POPUP_CLEANUP_IN_PROGRESS);  // left to the running run
}

TEST_F(CleanupWithRetries, ThreeFailedAttemptsThenTheForcedFallback) {
    fake.set_screens({screen("A", 0, 0, 1920, 1080, true), screen("B", 1920, 0, 1920, 1080)});
    // The remembered count equals the two screens set above, so attempts 2 and 3 check for a lost
    // monitor, find none and carry on. With a smaller number of screens the run would take the
    // emergency path instead.
    LAST_MONITOR_COUNT = 2;
    two_popups();
    // This failure has no count, so it defeats all three attempts and the forced close too. There
    // is no retry wait after the third attempt, as the fallback follows at once.
    fake.fail_operation("destroy_window", "BadWindow");
    ASSERT_TRUE(run());  // hidden by force: that passes
    EXPECT_EQ(road(), (std::vector<std::string>{
                          "🗑️ Attempt 1 - destroying 2 popup windows",
                          "⏳ Retry wait",
                          "🗑️ Attempt 2 - destroying 2 popup windows",
                          "⚠️ EMERGENCY CLEANUP: Popup cleanup retry 2, activating emergency mode",
                          "ℹ️ No monitor disconnection detected, continuing normal cleanup",
                          "⏳ Retry wait",
                          "🗑️ Attempt 3 - destroying 2 popup windows",
                          "⚠️ EMERGENCY CLEANUP: Popup cleanup retry 3, activating emergency mode",
                          "ℹ️ No monitor disconnection detected, continuing normal cleanup",
                          "⚠️ Direct failed, trying cleanup",
                      }));
    EXPECT_TRUE(logged("❌ Failed to destroy recording-popup: BadWindow"));
    EXPECT_TRUE(logged("🔨 Force: hiding"));
    EXPECT_TRUE(logged("❌ Force close also failed: BadWindow"));
    EXPECT_TRUE(logged("✅ Hidden (ok)"));
    // The fallback hid recording-popup but left the per-monitor popup visible (v=true), and the
    // run still passes. Both windows continue to exist, which gives the "2 popups remain" line.
    EXPECT_TRUE(logged("📊 'recording-popup': v=false, f=false, m=false"));
    EXPECT_TRUE(logged("📊 'recording-popup-monitor-1': v=true, f=false, m=false"));
    EXPECT_TRUE(logged("⚠️ 2 popups remain (ok)"));
    EXPECT_FALSE(POPUP_CLEANUP_IN_PROGRESS);

    // A popup that cannot even be hidden fails the run, and the guard is released.
    captured.clear();
    // The first run left this popup hidden, so it has to be shown again; otherwise the final check
    // would find it hidden and pass even though hiding now fails.
    ASSERT_TRUE(fake.show_window("recording-popup"));
    fake.fail_operation("hide_window", "BadWindow");
    Status failed = run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Popup window still exists after hide operation");
    EXPECT_TRUE(logged("⚠️ Popup still visible"));
    EXPECT_TRUE(logged("❌ Still visible"));
    EXPECT_FALSE(POPUP_CLEANUP_IN_PROGRESS);
}

// A drop from 2 remembered monitors to 1 ends the normal attempts at the second one: the expected
// lines hold no third attempt and no direct-failure fallback. The emergency mode resets the shared
// state, yet the run reports an error because the popup is still on screen.
TEST_F(CleanupWithRetries, ALostMonitorSwitchesToTheEmergencyModeAtTheSecondAttempt) {
    struct Case {
        const char* name;
        bool enumeration_fails;  // counts as one monitor
    };
    for (const Case& c : {Case{"one monitor left", false}, Case{"no reading", true}}) {
        reset();
        captured.clear();
        fake.fail_operation("destroy_window", "BadWindow");
        if (fake.window_labels().size() == 1) two_popups();  // they stay from the first case
        // The first case ends with this flag and the creation lock cleared, so both are set again
        // to show that the second case clears them too.
        state::POPUP_VISIBLE = true;
        POPUP_CREATION_LOCK = true;
        LAST_MONITOR_COUNT = 2;
        fake.set_screens({screen("A", 0, 0, 1920, 1080, true)});
        if (c.enumeration_fails) fake.fail_operation("screens", "display gone");
        // The popup that could not be destroyed is still visible at the final check.
        Status result = run();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), "Popup window still exists after hide operation") << c.name;
        EXPECT_EQ(road(), (std::vector<std::string>{
                              "🗑️ Attempt 1 - destroying 2 popup windows",
                              "⏳ Retry wait",
                              "🗑️ Attempt 2 - destroying 2 popup windows",
                              "⚠️ EMERGENCY CLEANUP: Popup cleanup retry 2, activating emergency mode",
                              "🚨 EMERGENCY: Monitor disconnection detected during cleanup (2 → 1 monitors)",
                          }))
            << c.name;
        EXPECT_TRUE(logged("🧹 EMERGENCY: Registry force-cleared")) << c.name;
        EXPECT_TRUE(logged("🧹 EMERGENCY: Popup states reset")) << c.name;
        // Logged whatever the destroy answered.
        EXPECT_TRUE(logged("🧹 EMERGENCY: Force destroyed 'recording-popup-monitor-1'")) << c.name;
        EXPECT_TRUE(logged("✅ EMERGENCY: Cleanup completed, system recovered")) << c.name;
        // The state is reset even though the windows survived, so after this error the flag and
        // the registry no longer tell whether a popup is on screen.
        EXPECT_FALSE(state::POPUP_VISIBLE) << c.name;
        EXPECT_FALSE(POPUP_CREATION_LOCK) << c.name;
        EXPECT_TRUE(POPUP_REGISTRY().read()->empty()) << c.name;
        EXPECT_TRUE(logged("📊 Total: 3, popups: 2")) << c.name;
        EXPECT_FALSE(POPUP_CLEANUP_IN_PROGRESS) << c.name;
    }
}

TEST_F(CleanupWithRetries, TheCommandsAnswerNullAndTheHideRunsInTheBackground) {
    CommandTable table;
    add_popup_commands(table);
    auto command = [&](const std::string& name) {
        return dorva::testing::await_task(
            run_command_body(*table.find(name), CommandRequest{name, json::object(), "main"}));
    };
    two_popups();
    CommandReply hidden = command("hide_recording_popup_v2_debug");
    EXPECT_TRUE(hidden.ok && hidden.value == nullptr);
    EXPECT_TRUE(logged("✅ Cleanup started in background, continuing with transcription"));
    // The command has already answered by now, so the test waits for the background run's final
    // log line before it looks at the windows. Checking them straight away would race with that
    // run.
    EXPECT_TRUE(
        dorva::testing::eventually([&] { return logged("🧹 Background popup cleanup completed successfully"); }));
    EXPECT_EQ(fake.window_labels(), (std::vector<std::string>{"main"}));

    // The plain clean-up: what cannot be destroyed is reported.
    two_popups();
    // Naming the window limits the failure to that one popup. The other is destroyed, which is why
    // the warning counts 1 window, and the command still answers ok.
    fake.fail_operation("destroy_window recording-popup-monitor-1", "BadWindow");
    CommandReply cleaned = command("cleanup_popups");
    EXPECT_TRUE(cleaned.ok && cleaned.value == nullptr);
    EXPECT_TRUE(logged("🧹 Manual cleanup"));
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_TRUE(logged("⚠️ Warning: 1 popup windows still exist after cleanup"));
}
