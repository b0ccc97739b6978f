#pragma once
// Routes the pages' commands by exact name to their bodies, each run as its own task.
#include <functional>

#include "common/command.h"
#include "common/command_table.h"

namespace dorva::core {

// The full table of back-end commands, built once.
const CommandTable& command_table();

// True when the name is known: the command then runs as a task and `reply`
// is called once with its result. False for any other name.
bool dispatch_command(CommandRequest request, std::function<void(CommandReply)> reply);

// Runs one body to its reply: argument errors and escaped exceptions become error texts.
asio::awaitable<CommandReply> run_command_body(const CommandBody& body, const CommandRequest& request);

}  // namespace dorva::core
