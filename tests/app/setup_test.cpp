/*
 * Runs the start-up code, the second-instance handler and the window-event handler against a fake
 * shell, and reads the results from the fake, the shared state and the captured log. The fixture
 * installs the fake and points TMPDIR at a private folder before each test. setup_app starts a
 * popup clean-up on another thread, so checks on its effects poll, and TearDown waits for it
 * before the fake is taken away. The flags and stores are process-wide, so tests set the values
 * they depend on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/setup.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "desktop/monitor_state.h"
#include "desktop/popup_registry.h"
#include "os/fake_desktop_os.h"
#include "shell/fake_shell.h"
#include "state/state.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace dorva;

namespace {
// Compares whole lines: a text that is merely part of a longer line does not count.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What the start-up clean-up of popups writes when it finds none.
const std::vector<std::string> kCleanUpWithoutPopups = {"🧹 Cleanup start",
                                                        "✅ Popup creation completed, proceeding with cleanup",
                                                        "🚫 Fallback timers cancelled", "✅ No popups"};

// Each start clears stale recordings from the temporary folder: a private one here.
struct Setup : ::testing::Test {
    shell::FakeShell fake;
    dorva::testing::LogCapture log;
    std::filesystem::path tmp;
    std::string saved_tmpdir;
    // Tells an unset TMPDIR from an empty one, so that TearDown can put back either.
    bool had_tmpdir = false;
    void SetUp() override {
        shell::install(&fake);
        // The process id keeps test programs running side by side apart. Tests within one process
        // reuse the name, which works because TearDown removes the folder. The path must be built
        // before TMPDIR is changed, as temp_directory_path reads that variable.
        tmp = std::filesystem::temp_directory_path() / ("setup-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        // Copied into a string, because the pointer from getenv need not survive the setenv that
        // follows.
        if (const char* t = std::getenv("TMPDIR")) had_tmpdir = true, saved_tmpdir = t;
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        // A setup that went as far as the registry started the popups' clean-up
        // beside it: it must not act on the next test's shell, nor find none.
        if (has(log.out(), "🧹 Popup registry cleared on startup")) {
            // The clean-up can end in three ways: no popups found, all of them removed, or some
            // still there. Waiting for just one of these lines would time out in tests that end in
            // another.
            EXPECT_TRUE(dorva::testing::eventually([&] {
                const auto lines = log.out();
                return has(lines, "✅ No popups") ||
                       has(lines, "✅ Popup cleanup completed successfully - all popups removed") ||
                       std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                           return l.find("still exist after cleanup") != std::string::npos;
                       });
            }));
        }
        // This must come after the wait above, as the clean-up thread still uses the installed
        // shell until then.
        shell::install(nullptr);
        if (had_tmpdir)
            ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::filesystem::remove_all(tmp);
    }
};
}  // namespace

TEST_F(Setup, ResetsTheFlagsClearsTheRegistryAndBuildsTheTray) {
    // These flags begin true because false is also their value in a fresh process: a setup that
    // left them alone would otherwise pass.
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
    // Each row is flattened to "id:text", or "---" for a separator, so a single comparison covers
    // the order, the wording and the places of the separators.
    for (const auto& item : tray->menu) rows.push_back(item.separator ? "---" : item.id + ":" + item.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"show:Show Dorvalint", "hide:Hide to Tray", "---",
                                              "settings:⚙️ Settings", "---", "quit:❌ Quit"}));
    // A press opens the popups on every monitor (and starts with an empty recording store, below).
    EXPECT_TRUE(core::shortcut_follow_ups().show_popups_on_all_monitors);
    // A release that the page may not answer is watched; a failed "stop-and-paste" has its stand-in.
    EXPECT_TRUE(core::shortcut_follow_ups().watch_stop_and_paste);
    EXPECT_TRUE(core::shortcut_follow_ups().send_emergency_trigger);
    // A claimed release empties the registry through the hook setup installs.
    ASSERT_TRUE(core::shortcut_follow_ups().clear_popup_registry);
    // Setup has already emptied the registry, so it needs a new entry for the hook to have
    // something to clear.
    desktop::POPUP_REGISTRY().lock()->emplace("recording-popup", true);
    EXPECT_TRUE(core::shortcut_follow_ups().clear_popup_registry());
    EXPECT_TRUE(desktop::POPUP_REGISTRY().read()->empty());
    // The release log reads the remembered monitor count through the same hooks.
    ASSERT_TRUE(core::shortcut_follow_ups().last_monitor_count);
    // Any value other than the usual 0 shows that the hook reads the live variable; 0 is put back
    // afterwards for the tests that follow.
    desktop::LAST_MONITOR_COUNT = 2;
    EXPECT_EQ(core::shortcut_follow_ups().last_monitor_count(), 2u);
    desktop::LAST_MONITOR_COUNT = 0;

    // The clean-up runs on a thread of its own: its lines may come at any point.
    ASSERT_TRUE(dorva::testing::eventually([&] { return has(log.out(), "✅ No popups"); }));
    // Copied only after the clean-up's last line has arrived, so that none of its lines can turn
    // up later.
    auto lines = log.out();
    // The four clean-up lines may be mixed in anywhere. With them removed, the first and last
    // lines left are setup's own, and the checks on front and back hold for every interleaving.
    std::erase_if(lines, [](const std::string& l) { return has(kCleanUpWithoutPopups, l); });
    EXPECT_EQ(lines.front(), "🚀 Dorvalint backend initializing...");
    EXPECT_FALSE(has(lines,
                     "⚠️ No system tray is running: the tray icon appears once one starts; until then closing "
                     "the main window minimizes it"));
    EXPECT_TRUE(has(lines, "🧹 Popup registry cleared on startup"));
    EXPECT_TRUE(has(lines, "🔄 State reset: RECORDING=false, WAITING_FOR_RELEASE=false, POPUP_VISIBLE=false"));
    EXPECT_EQ(lines.back(), "✅ System tray initialized");

    // An accepted press drops the last operation's recording and keeps the
    // window the user dictates into.
    ASSERT_TRUE(core::shortcut_follow_ups().operation_opened);
    // The press hook asks the desktop for the focused window, so a fake one with window 0x100 in
    // focus is installed just for that call.
    os::FakeDesktopOs desktop;
    os::install_desktop(&desktop);
    desktop.open_window(0x100, false);
    desktop.set_focused_window(0x100);
    *state::STORED_AUDIO().lock() = std::vector<std::uint8_t>{1, 2};
    core::shortcut_follow_ups().operation_opened();
    // The hook has already put its result in PRESS_FOCUS, so the checks below no longer need the
    // desktop, which is a local and must not stay installed.
    os::install_desktop(nullptr);
    EXPECT_FALSE(state::STORED_AUDIO().lock()->has_value());
    // Copies the value out, so the store's lock is let go at the end of this statement.
    auto press = *state::PRESS_FOCUS().read();
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(press->window, 0x100u);
}

TEST_F(Setup, ATrayFailureFailsTheStart) {
    // The fake returns this text as the error of create_tray; setup_app must pass it on unchanged.
    fake.fail_operation("create_tray", "no tray today");
    Status s = app::setup_app();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "no tray today");
}

TEST_F(Setup, StartUpCleanUpClosesLeftoverPopups) {
    shell::WindowSpec popup;
    popup.label = "recording-popup-monitor-1";
    // The popup is added to the shell alone, with no registry entry, as a window would be that
    // setup knows nothing about.
    fake.add_window(popup);
    ASSERT_TRUE(app::setup_app());
    // Polled, because setup_app can return before the clean-up thread has closed the window.
    EXPECT_TRUE(dorva::testing::eventually([&] { return !fake.window_exists("recording-popup-monitor-1"); }));
    EXPECT_TRUE(fake.window_exists("main"));
}

TEST_F(Setup, SecondInstanceShowsAndFocusesTheMainWindowAndNotifies) {
    // Hidden first, so that the visible check below proves the handler showed it.
    ASSERT_TRUE(fake.hide_window("main"));
    app::handle_second_instance({"--flag", "two words"}, "/home/someone");
    EXPECT_TRUE(fake.window("main")->visible);
    EXPECT_TRUE(fake.window("main")->focused);
    auto lines = log.out();
    // Each argument is quoted separately in the log, so "two words" can be told from two
    // arguments.
    EXPECT_TRUE(has(lines, "📝 Args: [\"--flag\", \"two words\"]"));
    EXPECT_TRUE(has(lines, "📁 Working directory: /home/someone"));
    auto emitted = fake.emitted();
    // Fatal, as the next lines index the first event; it also rules out a second notification.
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
    // Routes the fake's window events to the handler under test, in place of the real shell's
    // wiring.
    fake.hooks.window_event = app::handle_window_event;
    for (const char* label : {"main", "recording-popup"}) {
        // A true result means that the request was delivered, not that the window is gone. The
        // refusal shows in the window still existing afterwards.
        ASSERT_TRUE(fake.close_window(label));
        ASSERT_TRUE(fake.window_exists(label)) << label;
        EXPECT_FALSE(fake.window(label)->visible) << label;
    }
    // Even when hiding fails the close is refused.
    fake.fail_operation("hide_window", "cannot hide");
    EXPECT_TRUE(fake.close_window("main"));
    EXPECT_TRUE(fake.window_exists("main"));
}

TEST_F(Setup, AMainPageLostDuringAnOperationLoadsAgainOnlyOnceTheOperationIsClosed) {
    fake.hooks.window_event = app::handle_window_event;
    // Must be set before the page is lost: with no operation open the handler loads the page at
    // once, as the end of this test shows.
    state::OPERATION_IN_PROGRESS = true;
    fake.lose_page("main");
    EXPECT_FALSE(fake.window("main")->page_ready);
    state::OPERATION_IN_PROGRESS = false;
    // The reload follows the flag's change in its own time, so this polls.
    EXPECT_TRUE(dorva::testing::eventually([&] { return fake.window("main")->page_ready; }));
    // With no operation open it comes back at once.
    fake.lose_page("main");
    // No polling here: the page must be ready by the time lose_page returns.
    EXPECT_TRUE(fake.window("main")->page_ready);
}

TEST_F(Setup, WithoutATrayTheStartWarnsAndClosingTheMainWindowMinimizesIt) {
    fake.set_tray_available(false);
    ASSERT_TRUE(app::setup_app());
    EXPECT_EQ(log.out().back(),
              "⚠️ No system tray is running: the tray icon appears once one starts; until then closing the main "
              "window minimizes it");

    shell::WindowSpec popup;
    popup.label = "recording-popup";
    fake.add_window(popup);
    // Installed after setup_app and used for both windows, so the different outcomes below come
    // from the handler's own choice by label.
    fake.hooks.window_event = app::handle_window_event;
    ASSERT_TRUE(fake.close_window("main"));
    // In the fake, a minimized window still counts as visible, which sets this case apart from
    // hiding.
    EXPECT_TRUE(fake.window("main")->visible) << "it can still be reached";
    EXPECT_TRUE(fake.window("main")->minimized);
    EXPECT_TRUE(has(log.out(), "🙈 Window close requested - minimizing, as no system tray could show it again"));
    // Popups are hidden as before; they come back with the next recording.
    ASSERT_TRUE(fake.close_window("recording-popup"));
    EXPECT_FALSE(fake.window("recording-popup")->visible);

    // A tray host that starts later shows the icon: closing hides again.
    fake.set_tray_available(true);
    ASSERT_TRUE(fake.show_window("main"));
    // No second setup_app runs in between, so the handler has to look for a tray at each close and
    // not remember what the start found.
    ASSERT_TRUE(fake.close_window("main"));
    EXPECT_FALSE(fake.window("main")->visible);
    EXPECT_TRUE(fake.window_exists("main"));
}

TEST_F(Setup, RecordingsAKilledRunLeftBehindAreRemoved) {
    // The stream is a temporary, so the file is written and closed by the end of the statement,
    // before setup looks for it. Both files share the same ending: only the beginning of the name
    // decides which one goes.
    std::ofstream(tmp / "dorvalint_audio_a1b2c3") << "a recording nobody holds";
    std::ofstream(tmp / "someone_else_a1b2c3") << "not ours";
    ASSERT_TRUE(app::setup_app());
    EXPECT_FALSE(std::filesystem::exists(tmp / "dorvalint_audio_a1b2c3"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "someone_else_a1b2c3"));
    EXPECT_TRUE(has(log.out(), "🧹 Removed 1 recording file(s) an earlier run left in the temporary folder"));
}
