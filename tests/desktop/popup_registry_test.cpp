/*
 * Checks how popup windows are told from others by label, looked up in one snapshot of the window
 * list, and removed by cleanup_all_popups. The lookups work on labels alone; the accessibility
 * check also asks the shell about each window, and the cleanup destroys windows, cancels the
 * fallback timers and empties the registry. Tests that need windows install a fake shell and take
 * it out again before it is destroyed. The registry and the flags are process-wide, so what one
 * test leaves there is seen by the next.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "state/state.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_registry.h"
#include "shell/fake_shell.h"
#include "support/await_task.h"
#include "support/log_capture.h"

using namespace dorva;
using namespace dorva::desktop;

// The word may stand anywhere in the label, so "mypopupwindow" counts, but "Popup" with a capital
// does not.
TEST(PopupRegistry, PopupRuleIsACaseSensitiveSearchForPopup) {
    const std::pair<const char*, bool> cases[] = {
        {"recording-popup", true},
        {"recording-popup-monitor-1", true},
        {"popup-test", true},
        {"mypopupwindow", true},
        {"Popup", false},
        {"main", false},
        {"", false},
    };
    for (const auto& [label, popup] : cases) EXPECT_EQ(is_popup_label(label), popup) << label;
}

// Counting and collecting take in the popups of all monitors, while find_popup_window looks for
// the first monitor's label exactly. A snapshot with just "recording-popup-monitor-1" therefore
// counts 1 and still finds nothing.
TEST(PopupRegistry, LookupsOverOneSnapshot) {
    struct Case {
        WindowSnapshot snapshot;
        unsigned count;
        bool first_monitor;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{"main"}, 0, false},
        {{"main", "recording-popup", "recording-popup-monitor-1"}, 2, true},
        {{"main", "recording-popup-monitor-1"}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_popup_windows(c.snapshot), c.count);
        EXPECT_EQ(collect_popup_windows(c.snapshot).size(), c.count);
        EXPECT_EQ(find_popup_window(c.snapshot), c.first_monitor);
    }
}

TEST(PopupRegistry, AccessibleMeansTheShellStillAnswersNotThatTheWindowIsVisible) {
    shell::FakeShell fake;
    shell::install(&fake);
    dorva::testing::LogCapture captured;
    for (const char* label : {"recording-popup", "recording-popup-monitor-1", "recording-popup-monitor-2"}) {
        shell::WindowSpec spec;
        spec.label = label;
        fake.add_window(spec);
    }
    ASSERT_TRUE(fake.hide_window("recording-popup-monitor-2"));
    // Stands for a lost monitor: the window is still listed, but asking about it fails. So three
    // popups are counted and two are accessible, the hidden one among them.
    fake.fail_operation("is_window_visible recording-popup-monitor-1", "monitor gone");

    WindowSnapshot snapshot = window_snapshot();
    EXPECT_EQ(count_popup_windows(snapshot), 3u);
    EXPECT_EQ(collect_accessible_popups(snapshot),
              (std::vector<std::string>{"recording-popup", "recording-popup-monitor-2"}));
    // This copy is also the baseline for the last check, which expects the log to be no longer
    // after asking about "main".
    auto lines = captured.out();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "⚠️ Popup 'recording-popup-monitor-1' exists but is not accessible (likely monitor disconnect): "
                        "monitor gone"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "🔍 Popup 'recording-popup-monitor-2' exists and is visible: false"),
              lines.end());
    // The main window is left out without a line.
    EXPECT_FALSE(filter_accessible_popup("main"));
    EXPECT_EQ(captured.out().size(), lines.size());
    shell::install(nullptr);
}

TEST(PopupRegistry, ClearEmptiesTheRegistry) {
    POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    EXPECT_TRUE(clear_popup_registry());
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
}

namespace {
// Fixture for the cleanup: a fake shell, a captured log and the two flags the cleanup works with.
// It does not touch the registry, so a test that leaves an entry there has to clear it.
struct PopupCleanUp : ::testing::Test {
    shell::FakeShell fake;
    dorva::testing::LogCapture captured;
    void SetUp() override {
        shell::install(&fake);
        // A lock left set would send each cleanup through its full round of waits.
        POPUP_CREATION_LOCK = false;
        // Starts out false so that finding it true afterwards proves the cleanup set it.
        state::FALLBACK_TIMERS_CANCELLED = false;
    }
    void TearDown() override {
        POPUP_CREATION_LOCK = false;
        shell::install(nullptr);
    }
    void add(const char* label) {
        shell::WindowSpec spec;
        spec.label = label;
        fake.add_window(spec);
    }
    bool logged(const std::string& line) {
        auto lines = captured.out();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};
}  // namespace

TEST_F(PopupCleanUp, DestroysEveryPopupEmptiesTheRegistryAndLeavesTheMainWindow) {
    add("recording-popup");
    add("recording-popup-monitor-1");
    // One destroy fails on purpose. The cleanup must still remove the other popup, empty the
    // registry and report the one that remains.
    fake.fail_operation("destroy_window recording-popup-monitor-1", "display gone");
    POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    dorva::testing::await_task(cleanup_all_popups());
    // The fake has a main window from the start, without the test adding it.
    EXPECT_EQ(fake.window_labels(), (std::vector<std::string>{"main", "recording-popup-monitor-1"}));
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    EXPECT_TRUE(state::FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(logged("📊 Found 2 popups"));
    EXPECT_TRUE(logged("⚠️ Failed: recording-popup-monitor-1 - display gone"));
    EXPECT_TRUE(logged("⚠️ 1 popup windows still exist after cleanup:"));
    EXPECT_TRUE(logged("  - Remaining popup: recording-popup-monitor-1"));
}

// With no popup window found, the cleanup stops early: the timers are cancelled, but a stale
// registry entry survives.
TEST_F(PopupCleanUp, WithNoPopupsTheRegistryIsLeftAlone) {
    POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    dorva::testing::await_task(cleanup_all_popups());
    EXPECT_TRUE(logged("✅ No popups"));
    EXPECT_TRUE(state::FALLBACK_TIMERS_CANCELLED);
    EXPECT_EQ(POPUP_REGISTRY().read()->size(), 1u);
    // The entry would otherwise still be there for the tests that follow.
    clear_popup_registry();
}

// Nothing releases the lock during this test, so the cleanup uses up all its waits and then goes
// ahead regardless, rather than blocking for ever.
TEST_F(PopupCleanUp, WaitsAtMostTenTimesForAPopupBeingCreated) {
    POPUP_CREATION_LOCK = true;
    auto start = std::chrono::steady_clock::now();
    dorva::testing::await_task(cleanup_all_popups());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(captured.count("⏳ Waiting for popup creation to complete... ("), 10);
    EXPECT_TRUE(logged("⏳ Waiting for popup creation to complete... (10/10)"));
    EXPECT_TRUE(logged("⚠️ Popup creation still in progress after timeout - proceeding with cleanup anyway"));
    // Ten waits adding up to at least 500 ms come to about 50 ms each. There is no upper bound,
    // since a busy machine may take longer.
    EXPECT_GE(took, std::chrono::milliseconds(500));
}
