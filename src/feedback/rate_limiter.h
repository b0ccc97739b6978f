#pragma once
// At most five admitted feedback submissions within any sliding hour, kept
// in memory for the whole installation under one key.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/status.h"
#include "feedback/security_event.h"

namespace dorva::feedback {

// Readings of the monotonic clock, as time since its origin.
using MonotonicInstant = std::chrono::steady_clock::duration;
using MonotonicClock = std::function<MonotonicInstant()>;

inline constexpr const char* kRateLimitUser = "local_user";
inline constexpr std::chrono::seconds kRateLimitWindow{3600};
inline constexpr std::size_t kRateLimitMax = 5;
inline constexpr const char* kRateLimiterErrorText = "Rate limiter error";
inline constexpr const char* kRateLimitedText =
    "You have already submitted 5 feedback messages in the past hour. For security reasons, please wait before "
    "submitting more feedback.";

// User key to admission instants, oldest first.
using RateLimitStore = Guarded<std::map<std::string, std::vector<MonotonicInstant>>>;

// The process-wide store, created empty on first use.
RateLimitStore& FEEDBACK_RATE_LIMITER();

struct RateLimitClocks {
    MonotonicClock monotonic;  // empty: std::chrono::steady_clock
    WallClock wall;            // for the refusal's event line; empty: system clock
};

// Admits and records one submission, or refuses it (not recorded) with its
// text and a RateLimitExceeded event.
Status check_feedback_rate_limit(RateLimitStore& store, const RateLimitClocks& clocks = {});

struct RateLimitStatus {
    std::uint32_t used = 0;
    std::uint32_t remaining = 0;
};

// Counts without creating the entry or removing anything.
Outcome<RateLimitStatus> feedback_rate_limit_status(RateLimitStore& store, const MonotonicClock& clock = {});

}  // namespace dorva::feedback
