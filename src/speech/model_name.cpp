/*
 * Decides whether a text may serve as a model's name, by its length, first character and character
 * set, and turns a refusal into one log line and one fixed error text.
 */
#include "speech/model_name.h"

#include <string>

#include "common/log.h"

namespace dorva::speech {

namespace {

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool allowed(char c) { return letter_or_digit(c) || c == '.' || c == '-' || c == '_' || c == '/'; }

}  // namespace

Status check_model_name(std::string_view name) {
    // The empty test comes first because front() needs a character; "-x" and "/x" fail on that
    // first character.
    bool fits = !name.empty() && name.size() <= kLongestModelName && letter_or_digit(name.front());
    for (std::size_t i = 0; fits && i < name.size(); ++i) fits = allowed(name[i]);
    if (fits) return Status::ok();
    // The name itself is not repeated: it may be megabytes long or hold line breaks.
    log::out("❌ Refused a model name of " + std::to_string(name.size()) + " bytes: it is not a model's name");
    return Status::fail("Invalid model name: a model's name is 1 to " + std::to_string(kLongestModelName) +
                        " letters, digits, '.', '-', '_' or '/', starting with a letter or a digit");
}

}  // namespace dorva::speech
