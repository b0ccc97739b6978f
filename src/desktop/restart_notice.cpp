#include "desktop/restart_notice.h"

#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "desktop/monitor_state.h"
#include "shell/shell.h"
#include "speech/persistent_worker.h"
#include "state/state.h"

namespace dorva::desktop {

json restart_notice() {
    return {{"title", "Dorvalint - Restart Required"},
            {"message",
             "Monitor disconnected. Dorvalint needs to restart to prevent a failure of its main page's web view and maintain "
             "functionality."},
            {"show_countdown", true},
            {"countdown_seconds", 10},
            {"buttons", {"Restart Now", "Restart Later"}}};
}

namespace {

using namespace std::chrono_literals;

void emit_notice() {
    (void)shell::current().emit(events::kRestartNotification, restart_notice());
    log::out("📢 RESTART NOTIFICATION: Sent notification to frontend for user approval");
}

// The page asks with a dialog: during a dictation it would come up over the
// user's window while the words are on their way to it, and under a window
// manager that activates it all the same it would receive the paste.
asio::awaitable<void> emit_notice_once_operation_closed() {
    while (state::OPERATION_IN_PROGRESS.load()) co_await runtime::sleep_for(100ms);
    emit_notice();
}

}  // namespace

std::string send_restart_notification() {
    // One exchange decides: of two callers at the same moment only one sends.
    if (RESTART_NOTIFICATION_SHOWN.exchange(true)) return "Notification already shown";
    if (state::OPERATION_IN_PROGRESS.load()) {
        log::out("⏳ RESTART NOTIFICATION: Held back until the dictation under way has ended");
        runtime::spawn(emit_notice_once_operation_closed, "restart notification after the operation");
    } else {
        emit_notice();
    }
    return "Restart notification shown";
}

void dismiss_restart_notification() {
    RESTART_NOTIFICATION_SHOWN.store(true);
    RESTART_PENDING.store(false);
    log::out("ℹ️ Restart notification dismissed by user");
}

void restart_application() {
    log::out("🔄 RESTART TRIGGERED: Gracefully restarting application for WebView2 corruption prevention");
    RESTART_NOTIFICATION_SHOWN.store(true);
    RESTART_PENDING.store(false);
    if (speech::stop_persistent_service()) log::out("✅ Whisper service terminated for restart");
    shell::current().restart();
}

}  // namespace dorva::desktop
