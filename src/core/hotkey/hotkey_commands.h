#pragma once
// Commands through which the page reads and changes the hotkey.
#include "common/command_table.h"

namespace dorva::core {

// get_current_hotkey, test_hotkey_availability, update_global_hotkey,
// reset_hotkey_to_default, is_hotkey_registered.
void add_hotkey_commands(CommandTable& table);

}  // namespace dorva::core
