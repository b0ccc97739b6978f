/*
 * Checks the main window commands and the tray handlers against a fake shell whose window state
 * can be read back and whose operations can be made to fail. Commands are awaited, so their effect
 * is checked at once. Toggling, showing and hiding from the tray may finish after the handler
 * returns, so those tests poll for the window's state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/window_commands.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "shell/fake_shell.h"

using namespace dorva;
using dorva::testing::await_task;

namespace {
struct WindowCommands : ::testing::Test {
    shell::FakeShell fake;
    dorva::testing::LogCapture log;
    void SetUp() override { shell::install(&fake); }
    void TearDown() override { shell::install(nullptr); }
    // Runs the named command to its end on a table built for this call; the name has to be one
    // that add_window_commands registers.
    CommandReply call(const std::string& name) {
        CommandTable table;
        core::add_window_commands(table);
        return await_task((*table.find(name))(CommandRequest{name, json::object(), "main"}));
    }
};
}  // namespace

TEST_F(WindowCommands, ShowHideAndToggleAnswerNullAndChangeTheWindow) {
    // Hidden first, so that the show command has something to change. The toggles then go from
    // visible to hidden and back.
    ASSERT_TRUE(fake.hide_window("main"));
    EXPECT_TRUE(call("show_main_window").ok);
    EXPECT_TRUE(fake.window("main")->visible);
    EXPECT_TRUE(fake.window("main")->focused);
    EXPECT_TRUE(call("toggle_main_window").ok);
    EXPECT_FALSE(fake.window("main")->visible);
    EXPECT_TRUE(call("toggle_main_window").ok);
    EXPECT_TRUE(fake.window("main")->visible);
    EXPECT_TRUE(call("hide_main_window").ok);
    EXPECT_FALSE(fake.window("main")->visible);
}

TEST_F(WindowCommands, MissingMainWindowFailsShowAndHideButNotToggle) {
    ASSERT_TRUE(fake.destroy_window("main"));
    EXPECT_EQ(call("show_main_window").error, "Main window not found");
    EXPECT_EQ(call("hide_main_window").error, "Main window not found");
    // Without a main window the toggle has nothing to do and answers null as it does on success,
    // while show and hide report an error.
    CommandReply toggle = call("toggle_main_window");
    EXPECT_TRUE(toggle.ok);
    EXPECT_TRUE(toggle.value.is_null());
}

TEST_F(WindowCommands, FocusFailureFailsOnlyTheToggle) {
    ASSERT_TRUE(fake.hide_window("main"));
    // The failure stays in force for the later calls, so it meets both commands. Show has already
    // made the window visible and only logs a warning; the toggle returns the failure as its
    // error.
    fake.fail_operation("focus_window", "no focus here");
    EXPECT_TRUE(call("show_main_window").ok);
    auto lines = log.out();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "⚠️ Failed to focus main window: no focus here"), lines.end());
    // The toggle gives focus only when it shows the window, so the window has to be hidden again
    // to get there.
    ASSERT_TRUE(fake.hide_window("main"));
    EXPECT_EQ(call("toggle_main_window").error, "Failed to focus window: no focus here");
}

TEST_F(WindowCommands, ShowFailureIsReportedWithItsText) {
    fake.fail_operation("show_window", "boom");
    EXPECT_EQ(call("show_main_window").error, "Failed to show window: boom");
    // The toggle asks for the visibility before it acts, so this error is the one reported even
    // though showing would still fail too.
    fake.fail_operation("is_window_visible", "gone");
    EXPECT_EQ(call("toggle_main_window").error, "Failed to check window visibility: gone");
}

TEST_F(WindowCommands, TrayHandlers) {
    using shell::TrayIconEvent;
    // Polls until the window has the wanted visibility, because the handlers return before the
    // change is sure to be done.
    auto wait_for_toggle = [&](bool visible) {
        return dorva::testing::eventually([&] { return fake.window("main")->visible == visible; });
    };
    // Only a left click with the button up toggles.
    core::handle_tray_icon_event({TrayIconEvent::Kind::Click, shell::MouseButton::Right, shell::ButtonState::Up});
    core::handle_tray_icon_event({TrayIconEvent::Kind::DoubleClick, shell::MouseButton::Left, shell::ButtonState::Up});
    core::handle_tray_icon_event({TrayIconEvent::Kind::Enter});
    core::handle_tray_icon_event({TrayIconEvent::Kind::Click, shell::MouseButton::Left, shell::ButtonState::Down});
    core::handle_tray_icon_event({TrayIconEvent::Kind::Click, shell::MouseButton::Left, shell::ButtonState::Up});
    EXPECT_TRUE(wait_for_toggle(false));
    // A toggle started by an earlier event would have looked at the window before this one did.
    const auto calls = fake.calls();
    // Each toggle asks once whether the window is visible, so a single query after five events
    // shows that only the last of them started one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "is_window_visible main"), 1);

    // Settings tells the page and shows a hidden window on it.
    core::handle_tray_menu_event("settings");
    // The event is there as soon as the handler returns, so it is read without polling; only the
    // showing of the window is waited for.
    EXPECT_EQ(fake.emitted_names(), std::vector<std::string>{"navigate-to-settings"});
    EXPECT_TRUE(wait_for_toggle(true));

    core::handle_tray_menu_event("hide");
    EXPECT_TRUE(wait_for_toggle(false));
    core::handle_tray_menu_event("show");
    EXPECT_TRUE(wait_for_toggle(true));
    core::handle_tray_menu_event("quit");
    // Quitting sets the exit code before the handler returns, so no wait is needed here either.
    EXPECT_EQ(fake.exit_code(), 0);
    auto lines = log.out();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "🖱️ Tray menu clicked: MenuId(\"quit\")"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "💀 Quit requested from tray"), lines.end());
}
