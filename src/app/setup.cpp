#include "app/setup.h"

#include <filesystem>
#include <thread>

#include "common/log.h"
#include "common/runtime.h"
#include "core/env_file.h"
#include "core/hotkey/hotkey_setup.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "desktop/monitor_state.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_creation.h"
#include "desktop/popup_registry.h"
#include "state/state.h"

namespace dorva::app {

namespace {

void load_environment() {
    std::error_code ec;
    Status s = core::load_env_file(std::filesystem::current_path(ec));
    if (s) {
        log::out("✅ Environment variables loaded from .env file");
    } else {
        log::out("⚠️ Could not load .env file: " + s.error() + " (this is OK if running in production)");
    }
}

}  // namespace

shell::TraySpec tray_spec() {
    shell::TrayMenuItem separator{"", "", true};
    return {"main-tray",
            {{"show", "Show Dorvalint"},
             {"hide", "Hide to Tray"},
             separator,
             {"settings", "⚙️ Settings"},
             separator,
             {"quit", "❌ Quit"}},
            false};
}

Status setup_app() {
    log::out("🚀 Dorvalint backend initializing...");
    load_environment();

    state::RECORDING.exchange(false);
    state::WAITING_FOR_RELEASE.exchange(false);
    state::POPUP_VISIBLE.exchange(false);
    state::OPERATION_IN_PROGRESS.exchange(false);
    state::FALLBACK_TIMERS_CANCELLED.exchange(true);

    desktop::clear_popup_registry();
    log::out("🧹 Popup registry cleared on startup");

    // Runs beside the rest of setup so setup never waits for popup windows to close.
    std::thread([] { runtime::run_on_own_runtime(desktop::run_startup_popup_cleanup); }).detach();

    log::out("🔄 State reset: RECORDING=false, WAITING_FOR_RELEASE=false, POPUP_VISIBLE=false");

    // What a press and a release hand on to the desktop integration.
    core::ShortcutFollowUps& follow_ups = core::shortcut_follow_ups();
    follow_ups.show_popups_on_all_monitors = desktop::show_popups_on_all_monitors;
    follow_ups.clear_popup_registry = desktop::clear_popup_registry;
    follow_ups.last_monitor_count = [] { return desktop::LAST_MONITOR_COUNT.load(); };
    core::load_and_register_hotkey();

    if (Status s = shell::current().create_tray(tray_spec()); !s) return s;
    log::out("✅ System tray initialized");
    return Status::ok();
}

void handle_second_instance(const std::vector<std::string>& args, const std::string& cwd) {
    log::out("🚫 Second instance attempted - focusing existing window");
    log::out("📝 Args: " + log::quoted_list(args));
    log::out("📁 Working directory: " + cwd);

    shell::Shell& sh = shell::current();
    if (!sh.window_exists("main")) {
        log::out("❌ Main window not found");
        return;
    }
    log::out("🎯 Focusing main window");
    if (Status s = sh.show_window("main"); !s) log::out("⚠️ Failed to show window: " + s.error());
    if (Status s = sh.unminimize_window("main"); !s) log::out("⚠️ Failed to unminimize window: " + s.error());
    if (Status s = sh.focus_window("main"); s) {
        log::out("✅ Window focused successfully");
    } else {
        log::out("⚠️ Failed to focus window: " + s.error());
    }
    (void)sh.emit("single-instance-notification", "Dorvalint is already running!");
}

void handle_window_event(const std::string& label, shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    log::out("🙈 Window close requested - hiding to tray instead");
    (void)shell::current().hide_window(label);
    // Refused whether or not the hide worked: the page must stay alive.
    event.prevent_close();
}

}  // namespace dorva::app
