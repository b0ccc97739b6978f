/*
 * Shows, hides and toggles the main window through the shell, for the page's commands and for the
 * tray. Each operation is a coroutine that ends in a Status: the page commands turn it into a
 * reply, while the tray wrappers log a failure, as no caller takes their result. The tray handlers
 * start those wrappers with runtime::spawn and return without waiting for them.
 */
#include "core/window_commands.h"

#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "desktop/popup_cleanup.h"

namespace dorva::core {

namespace {
constexpr const char* kMain = "main";

shell::Shell& sh() { return shell::current(); }

CommandBody window_command(asio::awaitable<Status> (*operation)()) {
    // The lambda is itself a coroutine, and its capture lives in the lambda object, not in the
    // coroutine's frame. The stored CommandBody must therefore outlive the moment the started call
    // reads `operation`.
    return [operation](const CommandRequest&) -> asio::awaitable<CommandReply> {
        Status s = co_await operation();
        co_return s ? CommandReply::success(nullptr) : CommandReply::failure(s.error());
    };
}

asio::awaitable<void> log_failure(asio::awaitable<Status> operation, const char* prefix) {
    Status s = co_await std::move(operation);
    if (!s) log::out(std::string(prefix) + s.error());
}

// Showing and hiding the main window, told apart only by their words and the shell's operation.
struct MainWindowChange {
    const char* mark;  // the attempt line's emoji
    const char* verb;
    const char* doing;
    const char* done;
    // A pointer to the Shell member that does the work, so one routine serves both directions.
    Status (shell::Shell::*apply)(const std::string&);
};

// Looks the window up first, so that a missing window gives its own error instead of the shell's.
// The caller's Status carries the verb too, as in "Failed to hide window: ...".
Status change_main_window(const MainWindowChange& change) {
    const std::string verb = change.verb;
    log::out(std::string(change.mark) + " Attempting to " + verb + " main window");
    if (!sh().window_exists(kMain)) {
        log::out("⚠️ Main window not found");
        return Status::fail("Main window not found");
    }
    log::out(std::string("📱 Main window found, ") + change.doing + "...");
    if (Status s = (sh().*change.apply)(kMain); !s) {
        log::out("❌ Failed to " + verb + " main window: " + s.error());
        return Status::fail("Failed to " + verb + " window: " + s.error());
    }
    log::out(std::string("✅ Main window ") + change.done + " successfully");
    return Status::ok();
}
}  // namespace

asio::awaitable<Status> show_main_window_internal() {
    Status shown = change_main_window({"🔍", "show", "showing", "shown", &shell::Shell::show_window});
    if (!shown) co_return shown;
    // The window is already shown here, so a refused focus is only logged and the call still
    // succeeds. The toggle below is stricter and returns that failure.
    if (Status s = sh().focus_window(kMain); s) {
        log::out("🎯 Main window focused successfully");
    } else {
        log::out("⚠️ Failed to focus main window: " + s.error());
    }
    co_return Status::ok();
}

asio::awaitable<Status> hide_main_window_internal() {
    co_return change_main_window({"🙈", "hide", "hiding", "hidden", &shell::Shell::hide_window});
}

asio::awaitable<Status> toggle_main_window_internal() {
    log::out("🔄 Toggling main window");
    // A missing window is no error for a toggle, unlike for show and hide, which fail on it.
    if (!sh().window_exists(kMain)) co_return Status::ok();
    Outcome<bool> visible = sh().is_window_visible(kMain);
    if (!visible) co_return Status::fail("Failed to check window visibility: " + visible.error());
    // Visibility alone picks the direction; whether the window is minimized is not asked.
    if (visible.value()) {
        if (Status s = sh().hide_window(kMain); !s) co_return Status::fail("Failed to hide window: " + s.error());
        co_return Status::ok();
    }
    if (Status s = sh().show_window(kMain); !s) co_return Status::fail("Failed to show window: " + s.error());
    if (Status s = sh().focus_window(kMain); !s) co_return Status::fail("Failed to focus window: " + s.error());
    co_return Status::ok();
}

asio::awaitable<void> tray_show_main_window() {
    co_await log_failure(show_main_window_internal(), "❌ Tray show failed: ");
}
asio::awaitable<void> tray_hide_main_window() {
    co_await log_failure(hide_main_window_internal(), "❌ Tray hide failed: ");
}
asio::awaitable<void> tray_toggle_main_window() {
    co_await log_failure(toggle_main_window_internal(), "❌ Tray toggle failed: ");
}

// The ids must match those the tray menu was built with; an unknown id is logged and otherwise
// ignored.
void handle_tray_menu_event(const std::string& item_id) {
    log::out("🖱️ Tray menu clicked: MenuId(\"" + item_id + "\")");
    if (item_id == "show") {
        runtime::spawn(tray_show_main_window, "tray show");
    } else if (item_id == "hide") {
        runtime::spawn(tray_hide_main_window, "tray hide");
    } else if (item_id == "settings") {
        // The page switches to its settings view, and the window comes up with
        // it: a choice made in the tray's menu is not left to act unseen.
        (void)sh().emit(events::kNavigateToSettings, nullptr);
        runtime::spawn(tray_show_main_window, "tray settings");
    } else if (item_id == "quit") {
        log::out("💀 Quit requested from tray");
        // This handler is no coroutine and cannot await the clean-up, so it starts it before it
        // asks the shell to exit.
        runtime::spawn(desktop::run_quit_popup_cleanup, "quit popup clean-up");
        sh().exit(0);
    }
}

void handle_tray_icon_event(const shell::TrayIconEvent& event) {
    log::out("🖱️ Tray icon event: " + event.debug());
    // One click has a press and a release. Acting on the left button's release alone gives one
    // toggle per click; reacting to both would show the window and hide it again.
    if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left &&
        event.state == shell::ButtonState::Up) {
        runtime::spawn(tray_toggle_main_window, "tray toggle");
    }
}

void add_window_commands(CommandTable& table) {
    table.add("show_main_window", window_command(show_main_window_internal));
    table.add("hide_main_window", window_command(hide_main_window_internal));
    table.add("toggle_main_window", window_command(toggle_main_window_internal));
}

}  // namespace dorva::core
