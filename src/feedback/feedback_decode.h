#pragma once
// Reading the "feedbackData" argument into a FeedbackData, with the exact
// refusal texts the page shows.
#include "common/command.h"
#include "common/json.h"
#include "common/status.h"
#include "feedback/feedback_data.h"

namespace dorva::feedback {

// The whole argument step: the error text is already framed as
// "invalid args `feedbackData` for command `submit_feedback`: <reason>".
Outcome<FeedbackData> read_feedback_data_arg(const CommandRequest& request);

// Decodes one value (object or seven-element array); the error is the bare reason.
Outcome<FeedbackData> deserialize_feedback_data(const json& value);

// How a refused value is named inside a reason ("integer `256`", "map", ...).
std::string describe_json_value(const json& value);

}  // namespace dorva::feedback
