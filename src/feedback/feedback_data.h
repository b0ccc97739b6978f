#pragma once
// The record the feedback form sends and the webhook receives.
#include <cstdint>
#include <optional>
#include <string>

namespace dorva::feedback {

struct FeedbackData {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string feedback_type;
    std::uint8_t rating = 0;
    std::string message;
    std::string app_version;
    std::string timestamp;

    bool operator==(const FeedbackData&) const = default;
};

// Appends the record's compact JSON text (keys in declared order, absent
// optional fields as null) to `body`.
void serialize_feedback_data(const FeedbackData& record, std::string& body);

}  // namespace dorva::feedback
