/*
 * Takes down the popup windows in a single pass. cleanup_all_popups waits for a popup creation in
 * progress, flags the fallback timers as cancelled, destroys what a window snapshot lists, then
 * deals with the window labelled kPopupLabel and empties the registry. A failed destroy is logged
 * and does not stop the pass. No result is returned, so a caller that depends on the outcome has
 * to ask the shell afterwards.
 */
#include "desktop/popup_cleanup.h"

#include <chrono>
#include <thread>

#include "common/log.h"
#include "common/runtime.h"
#include "desktop/popup_registry.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::desktop {

using namespace std::chrono_literals;

asio::awaitable<void> cleanup_all_popups() {
    shell::Shell& sh = shell::current();
    log::out("🧹 Cleanup start");
    // A popup being created right now would escape the clean-up: give it a moment.
    for (int wait = 1; POPUP_CREATION_LOCK.load() && wait <= 10; ++wait) {
        log::out("⏳ Waiting for popup creation to complete... (" + std::to_string(wait) + "/10)");
        co_await runtime::sleep_for(50ms);
    }
    if (POPUP_CREATION_LOCK.load()) {
        log::out("⚠️ Popup creation still in progress after timeout - proceeding with cleanup anyway");
    } else {
        log::out("✅ Popup creation completed, proceeding with cleanup");
    }
    // Set before the windows are looked at, and therefore also when no popup is found.
    state::FALLBACK_TIMERS_CANCELLED.exchange(true);
    log::out("🚫 Fallback timers cancelled");

    std::vector<std::string> popups = collect_popup_windows(window_snapshot());
    // Asked by label as well, so the early return needs both the list and this lookup to come up
    // empty.
    bool direct = sh.window_exists(kPopupLabel);
    if (popups.empty() && !direct) {
        log::out("✅ No popups");
        co_return;
    }
    log::out("📊 Found " + std::to_string(popups.size()) + " popups");
    for (const std::string& label : popups) {
        log::out("🗑️ Destroying: " + label);
        if (Status s = sh.destroy_window(label); s) {
            log::out("✅ Destroyed: " + label);
        } else {
            log::out("⚠️ Failed: " + label + " - " + s.error());
        }
    }
    // Asked again because the loop above may already have destroyed this window under the same
    // label.
    if (direct && sh.window_exists(kPopupLabel)) {
        Outcome<bool> visible = sh.is_window_visible(kPopupLabel);
        // A failed query counts as not visible; the value goes only into the log line.
        bool shown = visible && visible.value();
        log::out(std::string("🗑️ Destroying direct 'recording-popup' window (visible: ") +
                 (shown ? "true" : "false") + ")");
        if (Status s = sh.destroy_window(kPopupLabel); s) {
            log::out("✅ Successfully destroyed direct 'recording-popup' window");
        } else {
            log::out("⚠️ Failed to destroy direct 'recording-popup' window: " + s.error());
        }
    }
    std::this_thread::sleep_for(100ms);
    clear_popup_registry();
    log::out("🧹 Registry cleared after cleanup");

    // A new snapshot is needed, as the first one was taken before the destroys. What is left is
    // logged, not retried.
    std::vector<std::string> remaining = collect_popup_windows(window_snapshot());
    if (!remaining.empty()) {
        log::out("⚠️ " + std::to_string(remaining.size()) + " popup windows still exist after cleanup:");
        for (const std::string& label : remaining) log::out("  - Remaining popup: " + label);
    } else {
        log::out("✅ Popup cleanup completed successfully - all popups removed");
    }
}

asio::awaitable<void> run_startup_popup_cleanup() { co_await cleanup_all_popups(); }

asio::awaitable<void> run_quit_popup_cleanup() { co_await cleanup_all_popups(); }

}  // namespace dorva::desktop
