#include <gtest/gtest.h>

#include <algorithm>

#include "app/setup.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "desktop/monitor_state.h"
#include "desktop/popup_registry.h"
#include "shell/fake_shell.h"
#include "state/state.h"
#include "support/await_task.h"
#include "support/log_capture.h"

using namespace dorva;

namespace {
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Setup : ::testing::Test {
    shell::FakeShell fake;
    dorva::testing::LogCapture log;
    void SetUp() override { shell::install(&fake); }
    void TearDown() override { shell::install(nullptr); }
};
}  // namespace

TEST_F(Setup, ResetsTheFlagsClearsTheRegistryAndBuildsTheTray) {
    state::RECORDING = true;
    state::WAITING_FOR_RELEASE = true;
    state::POPUP_VISIBLE = true;
    state::OPERATION_IN_PROGRESS = true;
    state::FALLBACK_TIMERS_CANCELLED = false;
    desktop::POPUP_REGISTRY().lock()->emplace("recording-popup", true);

    ASSERT_TRUE(app::setup_app());
    EXPECT_FALSE(state::RECORDING);
    EXPECT_FALSE(state::WAITING_FOR_RELEASE);
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    EXPECT_TRUE(state::FALLBACK_TIMERS_CANCELLED);
    EXPECT_TRUE(desktop::POPUP_REGISTRY().read()->empty());

    auto tray = fake.tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->id, "main-tray");
    EXPECT_FALSE(tray->menu_on_left_click);
    std::vector<std::string> rows;
    for (const auto& item : tray->menu) rows.push_back(item.separator ? "---" : item.id + ":" + item.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"show:Show Dorvalint", "hide:Hide to Tray", "---", "settings:⚙️ Settings",
                                              "---", "quit:❌ Quit"}));
    // A press opens the popups on every monitor.
    EXPECT_TRUE(core::shortcut_follow_ups().show_popups_on_all_monitors);
    // A claimed release empties the registry through the hook setup installs.
    ASSERT_TRUE(core::shortcut_follow_ups().clear_popup_registry);
    desktop::POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    EXPECT_TRUE(core::shortcut_follow_ups().clear_popup_registry());
    EXPECT_TRUE(desktop::POPUP_REGISTRY().read()->empty());
    // The release log reads the remembered monitor count through the same hooks.
    ASSERT_TRUE(core::shortcut_follow_ups().last_monitor_count);
    desktop::LAST_MONITOR_COUNT = 2;
    EXPECT_EQ(core::shortcut_follow_ups().last_monitor_count(), 2u);
    desktop::LAST_MONITOR_COUNT = 0;

    auto lines = log.out();
    EXPECT_EQ(lines.front(), "🚀 Dorvalint backend initializing...");
    EXPECT_TRUE(has(lines, "🧹 Popup registry cleared on startup"));
    EXPECT_TRUE(has(lines, "🔄 State reset: RECORDING=false, WAITING_FOR_RELEASE=false, POPUP_VISIBLE=false"));
    EXPECT_EQ(lines.back(), "✅ System tray initialized");
}

TEST_F(Setup, ATrayFailureFailsTheStart) {
    fake.fail_operation("create_tray", "no tray today");
    Status s = app::setup_app();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "no tray today");
}

TEST_F(Setup, StartUpCleanUpClosesLeftoverPopups) {
    shell::WindowSpec popup;
    popup.label = "recording-popup-monitor-1";
    fake.add_window(popup);
    ASSERT_TRUE(app::setup_app());
    for (int i = 0; i < 200 && fake.window_exists("recording-popup-monitor-1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fake.window_exists("recording-popup-monitor-1"));
    EXPECT_TRUE(fake.window_exists("main"));
}

TEST_F(Setup, SecondInstanceShowsAndFocusesTheMainWindowAndNotifies) {
    ASSERT_TRUE(fake.hide_window("main"));
    app::handle_second_instance({"--flag", "two words"}, "/home/someone");
    EXPECT_TRUE(fake.window("main")->visible);
    EXPECT_TRUE(fake.window("main")->focused);
    auto lines = log.out();
    EXPECT_TRUE(has(lines, "📝 Args: [\"--flag\", \"two words\"]"));
    EXPECT_TRUE(has(lines, "📁 Working directory: /home/someone"));
    auto emitted = fake.emitted();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].event, "single-instance-notification");
    EXPECT_EQ(emitted[0].payload, "Dorvalint is already running!");
}

TEST_F(Setup, SecondInstanceWithoutMainWindowOnlyLogs) {
    ASSERT_TRUE(fake.destroy_window("main"));
    app::handle_second_instance({}, "/");
    EXPECT_TRUE(has(log.out(), "❌ Main window not found"));
    EXPECT_TRUE(fake.emitted().empty());
}

TEST_F(Setup, CloseRequestsHideAndAreRefusedForEveryWindow) {
    shell::WindowSpec popup;
    popup.label = "recording-popup";
    fake.add_window(popup);
    fake.hooks.window_event = app::handle_window_event;
    for (const char* label : {"main", "recording-popup"}) {
        ASSERT_TRUE(fake.close_window(label));
        ASSERT_TRUE(fake.window_exists(label)) << label;
        EXPECT_FALSE(fake.window(label)->visible) << label;
    }
    // Even when hiding fails the close is refused.
    fake.fail_operation("hide_window", "cannot hide");
    EXPECT_TRUE(fake.close_window("main"));
    EXPECT_TRUE(fake.window_exists("main"));
}
