#pragma once
// Small text helpers shared by the subsystems.
#include <string>
#include <string_view>

namespace dorva {

// The white space the interpreter's str.strip() removes from ASCII text.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\r\f\v";

// The text without the given characters at either end.
inline std::string_view trim(std::string_view text, std::string_view chars = kAsciiWhitespace) {
    auto first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

// A flag as the log lines write it.
inline const char* bool_text(bool value) { return value ? "true" : "false"; }

// Lower-cases the way full Unicode lower-casing does for every text that can
// end up equal to one of our (ASCII) names: ASCII letters, and the Kelvin sign
// U+212A, whose lower case is a plain "k". Other characters stay as they are,
// so such a text never matches a name, as with full lower-casing.
std::string fold_lower(std::string_view text);

}  // namespace dorva
