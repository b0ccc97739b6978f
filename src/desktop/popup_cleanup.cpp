#include "desktop/popup_cleanup.h"

#include "common/log.h"
#include "core/state.h"
#include "desktop/popup_registry.h"
#include "shell/shell.h"

namespace dorva::desktop {

asio::awaitable<void> cleanup_all_popups() {
    core::FALLBACK_TIMERS_CANCELLED.exchange(true);
    for (const std::string& label : collect_popup_windows(window_snapshot())) {
        if (Status s = shell::current().destroy_window(label); !s)
            log::out("⚠️ Failed to close popup '" + label + "': " + s.error());
    }
    clear_popup_registry();
    core::POPUP_VISIBLE.exchange(false);
    co_return;
}

asio::awaitable<void> run_startup_popup_cleanup() { co_await cleanup_all_popups(); }

asio::awaitable<void> run_quit_popup_cleanup() { co_await cleanup_all_popups(); }

}  // namespace dorva::desktop
