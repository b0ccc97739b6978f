#pragma once
// The popup commands: show_recording_popup, hide_recording_popup_v2_debug, cleanup_popups.
#include "common/command_table.h"

namespace dorva::desktop {

void add_popup_commands(CommandTable& table);

}  // namespace dorva::desktop
