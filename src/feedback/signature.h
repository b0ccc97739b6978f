#pragma once
// The "X-Hub-Signature-256" value: HMAC-SHA256 of the exact body bytes.
#include <string>
#include <string_view>

namespace dorva::feedback {

// "sha256=" followed by 64 lowercase hexadecimal digits.
std::string sign_feedback_body(std::string_view body, std::string_view secret);

}  // namespace dorva::feedback
