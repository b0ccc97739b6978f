#pragma once
// The clipboard, paste and cursor commands of the pages.
#include "common/command_table.h"

namespace dorva::desktop {

void add_paste_commands(CommandTable& table);

}  // namespace dorva::desktop
