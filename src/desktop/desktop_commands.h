#pragma once
// The desktop integration's commands (clipboard, paste, caret, monitors,
// popups); each comes with the part that does its work.
#include "common/command_table.h"

namespace dorva::desktop {

void add_commands(CommandTable& table);

}  // namespace dorva::desktop
