/*
 * Checks a feedback record field by field and stops at the first rule it breaks. The order is
 * type, rating, message length, name, email, then a keyword search in the message, so a record
 * with several faults reports only the earliest. A refusal prints its security event before the
 * failed Status is returned. Absent optional fields are skipped, but a present one must pass even
 * when it is empty.
 */
#include "feedback/validation.h"

#include <algorithm>
#include <array>
#include <string>

namespace dorva::feedback {
namespace {

// Compared exactly: "bug" is accepted, "Bug" is not.
constexpr std::array<std::string_view, 4> kFeedbackTypes = {"bug", "feature", "performance", "general"};
constexpr std::array<std::string_view, 6> kSensitiveKeywords = {"password", "credit card", "social security",
                                                                "ssn",      "api key",     "token"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_local_char(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool is_domain_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '-'; }

// The keywords are ASCII, so for finding them the full Unicode lower-case
// mapping reduces to A-Z and the Kelvin sign (U+212A, whose lower case is "k");
// no other character's lower-case form can take part in a match.
std::string keyword_search_copy(const std::string& message) {
    std::string out;
    out.reserve(message.size());
    // The Kelvin sign takes three bytes and becomes one: the loop skips two and its own increment
    // the third. Near the end of the text compare looks only at the bytes left, so it can't read
    // past them.
    for (std::size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
        } else if (message.compare(i, 3, "\xE2\x84\xAA") == 0) {
            out += 'k';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Status refuse(std::string field, std::string text, const WallClock& wall_clock) {
    // The text is copied into the event here and moved only afterwards, so the event and the user
    // get the same words.
    log_security_event(ValidationFailure{std::move(field), text}, wall_clock);
    return Status::fail(std::move(text));
}

}  // namespace

bool matches_email_pattern(std::string_view email) {
    // ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$ : neither set holds "@",
    // so the split is at the only "@"; the last label holds no dot, so it
    // follows the last dot.
    auto at = email.find('@');
    // Position 0 would mean an empty local part, as in "@example.com".
    if (at == std::string_view::npos || at == 0) return false;
    auto local = email.substr(0, at);
    auto domain = email.substr(at + 1);
    if (!std::all_of(local.begin(), local.end(), is_local_char)) return false;
    // A second "@" ends up in the domain and fails here, because it is not in the set.
    if (!std::all_of(domain.begin(), domain.end(), is_domain_char)) return false;
    auto dot = domain.rfind('.');
    // A dot at position 0 leaves nothing before the last label, so "a@.com" is refused.
    if (dot == std::string_view::npos || dot == 0) return false;
    auto label = domain.substr(dot + 1);
    return label.size() >= 2 && std::all_of(label.begin(), label.end(), is_ascii_letter);
}

Status validate_feedback(const FeedbackData& record, const WallClock& wall_clock) {
    if (std::find(kFeedbackTypes.begin(), kFeedbackTypes.end(), record.feedback_type) == kFeedbackTypes.end()) {
        return refuse("feedback_type", "Invalid feedback type", wall_clock);
    }
    if (record.rating < 1 || record.rating > 5) {
        return refuse("rating", "Rating must be between 1 and 5", wall_clock);
    }
    // Both bounds are inclusive and count the bytes of the string: 10 and 5000 pass, 9 and 5001 do
    // not.
    if (record.message.size() < 10 || record.message.size() > 5000) {
        return refuse("message", "Message must be between 10 and 5000 characters", wall_clock);
    }
    if (record.name) {
        const std::string& name = *record.name;
        if (name.size() > 100) return refuse("name", "Name cannot exceed 100 characters", wall_clock);
        bool has_at = name.find('@') != std::string::npos;
        // Five digits are still accepted, the sixth refuses the name, wherever they stand in it.
        if (has_at || std::count_if(name.begin(), name.end(), is_ascii_digit) > 5) {
            return refuse("name", "Name field contains invalid characters", wall_clock);
        }
    }
    if (record.email) {
        if (record.email->size() > 254) return refuse("email", "Email cannot exceed 254 characters", wall_clock);
        if (!matches_email_pattern(*record.email)) return refuse("email", "Invalid email format", wall_clock);
    }
    const std::string lowered = keyword_search_copy(record.message);
    for (std::string_view keyword : kSensitiveKeywords) {
        // A hit inside a longer word counts too: "Tokenizer" is refused for "token". The first
        // keyword in table order that matches is the one logged.
        if (lowered.find(keyword) != std::string::npos) {
            // Logged as suspicious input and not through refuse(), because the event names the
            // keyword while the user's text leaves it out.
            log_security_event(SuspiciousInput{"message", "Contains sensitive keyword: " + std::string(keyword)},
                               wall_clock);
            return Status::fail("Message contains potentially sensitive information. Please remove personal data.");
        }
    }
    return Status::ok();
}

}  // namespace dorva::feedback
