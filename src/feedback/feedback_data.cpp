#include "feedback/feedback_data.h"

#include "common/json.h"

namespace dorva::feedback {
namespace {

// The codec's string escaping is exactly the body's: \" \\ \b \t \n \f \r,
// other controls as \u00xx, everything else as its own UTF-8 bytes.
void append_text(std::string& body, const std::string& text) { body += to_json_text(json(text)); }

void append_optional(std::string& body, const std::optional<std::string>& text) {
    if (text) {
        append_text(body, *text);
    } else {
        body += "null";
    }
}

}  // namespace

void serialize_feedback_data(const FeedbackData& record, std::string& body) {
    body += "{\"name\":";
    append_optional(body, record.name);
    body += ",\"email\":";
    append_optional(body, record.email);
    body += ",\"feedback_type\":";
    append_text(body, record.feedback_type);
    body += ",\"rating\":";
    body += std::to_string(unsigned(record.rating));
    body += ",\"message\":";
    append_text(body, record.message);
    body += ",\"app_version\":";
    append_text(body, record.app_version);
    body += ",\"timestamp\":";
    append_text(body, record.timestamp);
    body += '}';
}

}  // namespace dorva::feedback
