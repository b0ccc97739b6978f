#pragma once
// The application core's commands: the transcription operation's state, the
// main window and the hotkey.
#include "common/command_table.h"

namespace dorva::core {

void add_commands(CommandTable& table);

}  // namespace dorva::core
