#pragma once
// The feedback form's two back-end commands.
#include "common/command_table.h"

namespace dorva::feedback {

// Adds "submit_feedback" and "get_feedback_rate_limit_status".
void add_commands(CommandTable& table);

}  // namespace dorva::feedback
