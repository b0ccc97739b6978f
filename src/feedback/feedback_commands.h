#pragma once
// The feedback form's back-end commands.
#include "common/command_table.h"

namespace dorva::feedback {

// Adds "submit_feedback", "get_feedback_rate_limit_status" and "is_feedback_configured".
void add_commands(CommandTable& table);

}  // namespace dorva::feedback
