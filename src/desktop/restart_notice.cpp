#include "desktop/restart_notice.h"

#include "common/log.h"
#include "desktop/monitor_state.h"
#include "shell/shell.h"
#include "speech/persistent_worker.h"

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

std::string send_restart_notification() {
    // One exchange decides: of two callers at the same moment only one sends.
    if (RESTART_NOTIFICATION_SHOWN.exchange(true)) return "Notification already shown";
    (void)shell::current().emit("restart-notification", restart_notice());
    log::out("📢 RESTART NOTIFICATION: Sent notification to frontend for user approval");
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
