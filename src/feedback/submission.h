#pragma once
// The submit_feedback command: decode, validate, admit, scrub, sign, post.
#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/command.h"
#include "feedback/rate_limiter.h"
#include "feedback/security_event.h"

namespace dorva::feedback {

inline constexpr const char* kSubmittedText = "Feedback submitted successfully";
inline constexpr const char* kNotConfiguredText = "Feedback sending is not configured.";
inline constexpr const char* kUserAgent = "Dorvalint/1.0.11";

// Reads a variable; nullopt when unset or not valid UTF-8.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> read_unicode_environment(const char* name);

// The build's DEFAULT_FEEDBACK_WEBHOOK_URL (empty unless configured).
std::string built_in_endpoint();

// Everything a submission takes from outside; the defaults are the real ones.
struct SubmissionSettings {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    EnvironmentReader environment = read_unicode_environment;
    std::string default_endpoint = built_in_endpoint();
    RateLimitStore* limiter = nullptr;  // nullptr: FEEDBACK_RATE_LIMITER()
    RateLimitClocks clocks;
};

// Where a submission goes: FEEDBACK_WEBHOOK_URL, else the build's default; "" when neither is set.
std::string feedback_endpoint(const SubmissionSettings& settings = {});

// Takes the request by value: the task owns its copy for the whole submission.
asio::awaitable<CommandReply> submit_feedback(CommandRequest request, SubmissionSettings settings = {});

}  // namespace dorva::feedback
