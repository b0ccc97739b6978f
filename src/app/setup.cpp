#include "app/setup.h"

#include <filesystem>
#include <thread>

#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "core/env_file.h"
#include "core/hotkey_notice.h"
#include "core/hotkey/hotkey_setup.h"
#include "core/hotkey/shortcut_follow_ups.h"
#include "core/lost_page.h"
#include "core/press_focus.h"
#include "core/release_watchdog.h"
#include "core/stored_recording.h"
#include "core/user_notice.h"
#include "desktop/monitor_state.h"
#include "desktop/popup_cleanup.h"
#include "desktop/popup_creation.h"
#include "desktop/popup_registry.h"
#include "speech/temp_audio.h"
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
    // A run killed while transcribing leaves its recording (the user's speech) behind.
    if (std::size_t stale = speech::remove_stale_temp_audio(); stale > 0)
        log::out("🧹 Removed " + std::to_string(stale) +
                 " recording file(s) an earlier run left in the temporary folder");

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

    // What a press and a release hand on.
    core::ShortcutFollowUps& follow_ups = core::shortcut_follow_ups();
    follow_ups.operation_opened = [] {
        core::drop_stored_audio_for_new_operation();
        core::remember_press_focus();
    };
    follow_ups.show_popups_on_all_monitors = desktop::show_popups_on_all_monitors;
    // The back end's own fallbacks when the page does not answer a release.
    follow_ups.watch_stop_and_paste = core::watch_stop_and_paste;
    follow_ups.send_emergency_trigger = core::send_emergency_trigger;
    follow_ups.clear_popup_registry = desktop::clear_popup_registry;
    follow_ups.last_monitor_count = [] { return desktop::LAST_MONITOR_COUNT.load(); };
    // The user speaks into another window: unless told, they would speak into nothing.
    follow_ups.press_refused = [] {
        core::notify_user("Still transcribing your last dictation — this press was not recorded");
    };
    // A refusal is logged and the hotkey waited for; the page polls its state,
    // and a notification tells the user once.
    (void)core::load_and_register_hotkey();
    core::notify_if_hotkey_unregistered();

    if (Status s = shell::current().create_tray(tray_spec()); !s) return s;
    log::out("✅ System tray initialized");
    if (!shell::current().tray_available()) {
        log::out(
            "⚠️ No system tray is running: the tray icon appears once one starts; until then closing the "
            "main window minimizes it");
    }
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
    (void)sh.emit(events::kSingleInstanceNotification, "Dorvalint is already running!");
}

void handle_window_event(const std::string& label, shell::WindowEvent& event) {
    if (event.kind() == shell::WindowEvent::Kind::PageLost) {
        core::handle_page_lost(label, event);
        return;
    }
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    shell::Shell& sh = shell::current();
    // A hidden main window comes back only through the tray: without one it is minimized.
    if (label == "main" && !sh.tray_available()) {
        log::out("🙈 Window close requested - minimizing, as no system tray could show it again");
        (void)sh.minimize_window(label);
    } else {
        log::out("🙈 Window close requested - hiding to tray instead");
        (void)sh.hide_window(label);
    }
    // Refused whether or not that worked: the page must stay alive.
    event.prevent_close();
}

}  // namespace dorva::app
