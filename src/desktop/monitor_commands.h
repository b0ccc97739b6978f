#pragma once
// The restart commands: is_restart_pending, set_auto_restart_enabled,
// get_auto_restart_enabled, show_restart_notification,
// dismiss_restart_notification, trigger_app_restart.
#include "common/command_table.h"

namespace dorva::desktop {

void add_monitor_commands(CommandTable& table);

}  // namespace dorva::desktop
