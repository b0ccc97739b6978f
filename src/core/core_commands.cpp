/*
 * Registers the core's commands by passing the caller's table to each feature's own registration
 * function; a new group of core commands needs its call added here.
 */
#include "core/core_commands.h"

#include "core/direct_trigger.h"
#include "core/hotkey/hotkey_commands.h"
#include "core/operation_commands.h"
#include "core/stored_recording.h"
#include "core/user_notice.h"
#include "core/window_commands.h"

namespace dorva::core {

void add_commands(CommandTable& table) {
    add_operation_commands(table);
    add_direct_trigger_commands(table);
    add_stored_recording_commands(table);
    add_window_commands(table);
    add_hotkey_commands(table);
    add_user_notice_commands(table);
}

}  // namespace dorva::core
