#pragma once
// The rules a decoded feedback record must meet before it may be counted and sent.
#include <string_view>

#include "common/status.h"
#include "feedback/feedback_data.h"
#include "feedback/security_event.h"

namespace dorva::feedback {

// First failing rule's text; every refusal prints one security event.
Status validate_feedback(const FeedbackData& record, const WallClock& wall_clock = {});

// local@domain.tld with ASCII sets only, anchored at both ends of the text.
bool matches_email_pattern(std::string_view email);

}  // namespace dorva::feedback
