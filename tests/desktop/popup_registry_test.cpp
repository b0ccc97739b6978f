#include <gtest/gtest.h>

#include "desktop/popup_cleanup.h"
#include "desktop/popup_registry.h"
#include "shell/fake_shell.h"
#include "support/await_task.h"
#include "support/log_capture.h"

using namespace dorva;
using namespace dorva::desktop;

TEST(PopupRegistry, PopupRuleIsACaseSensitiveSearchForPopup) {
    const std::pair<const char*, bool> cases[] = {
        {"recording-popup", true}, {"recording-popup-monitor-1", true}, {"popup-test", true},
        {"mypopupwindow", true},   {"Popup", false},                    {"main", false},
        {"", false},
    };
    for (const auto& [label, popup] : cases) EXPECT_EQ(is_popup_label(label), popup) << label;
}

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
    fake.hide_window("recording-popup-monitor-2");
    fake.fail_operation("is_window_visible recording-popup-monitor-1", "monitor gone");

    WindowSnapshot snapshot = window_snapshot();
    EXPECT_EQ(count_popup_windows(snapshot), 3u);
    EXPECT_EQ(collect_accessible_popups(snapshot),
              (std::vector<std::string>{"recording-popup", "recording-popup-monitor-2"}));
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

TEST(PopupCleanUp, DestroysEveryPopupAndLeavesTheMainWindow) {
    shell::FakeShell fake;
    shell::install(&fake);
    dorva::testing::LogCapture captured;
    for (const char* label : {"recording-popup", "recording-popup-monitor-1"}) {
        shell::WindowSpec spec;
        spec.label = label;
        fake.add_window(spec);
    }
    POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    dorva::testing::await_task(cleanup_all_popups());
    EXPECT_EQ(fake.window_labels(), std::vector<std::string>{"main"});
    EXPECT_TRUE(POPUP_REGISTRY().read()->empty());
    shell::install(nullptr);
}
