#pragma once
// Security events: one "🔒 SECURITY: {json}" line on standard output each.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace dorva::feedback {

struct FeedbackSubmission {
    bool success = false;
    bool rate_limited = false;
    std::optional<std::string> validation_errors;
};
struct RateLimitExceeded {
    std::string user_id;
    std::uint64_t attempts = 0;
};
struct ValidationFailure {
    std::string field;
    std::string error;
};
struct SuspiciousInput {
    std::string field;
    std::string reason;
};

using SecurityEvent = std::variant<FeedbackSubmission, RateLimitExceeded, ValidationFailure, SuspiciousInput>;

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// RFC 3339 in UTC with "+00:00" and a fraction of 0, 3, 6 or 9 digits.
std::string format_event_timestamp(std::chrono::system_clock::time_point moment);

// The line without its line end, for the moment given.
std::string security_event_line(const SecurityEvent& event, std::chrono::system_clock::time_point moment);

// Prints the event's line; never fails. The clock is injectable for tests.
void log_security_event(SecurityEvent event, const WallClock& wall_clock = {});

}  // namespace dorva::feedback
