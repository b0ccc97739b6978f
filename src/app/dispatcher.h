#pragma once
// Routes the pages' commands by exact name to their bodies, each run as its own task.
#include <functional>

#include "common/command.h"
#include "common/command_table.h"

namespace dorva::app {

// The full table of back-end commands, built once from every subsystem's own.
const CommandTable& command_table();

// True when the name is known: the command then runs as a task and `reply`
// is called once with its result. False for any other name.
bool dispatch_command(CommandRequest request, std::function<void(CommandReply)> reply);

}  // namespace dorva::app
