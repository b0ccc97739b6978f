#pragma once
// The restart advice after a monitor was unplugged: the notice to the pages
// (at most once per run) and the restart itself.
#include "common/json.h"
#include <string>

namespace dorva::desktop {

// The payload of "restart-notification".
json restart_notice();

// Emits "restart-notification" unless a notice was already shown (or
// dismissed, or a restart began): "Restart notification shown" or
// "Notification already shown". Two callers at once send it once. During an
// open operation it goes out once the operation is closed, so the page's
// question never takes the focus from the window a dictation is meant for.
std::string send_restart_notification();

// Counts the notice as shown and clears the pending mark.
void dismiss_restart_notification();

// Stops the persistent transcription worker and asks the shell to restart the
// program; the restart itself happens after this returns.
void restart_application();

}  // namespace dorva::desktop
