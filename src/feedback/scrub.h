#pragma once
// Replaces e-mail addresses, card, social-security and phone numbers and long
// alphanumeric keys in a text by fixed markers.
#include <string>
#include <string_view>

namespace dorva::feedback {

std::string scrub_personal_data(std::string_view text);

}  // namespace dorva::feedback
