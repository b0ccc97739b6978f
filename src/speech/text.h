#pragma once
#include <string_view>

namespace dorva::speech {

// Removes white space at both ends, as the interpreter's str.strip() would for ASCII.
inline std::string_view trim(std::string_view s) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

}  // namespace dorva::speech
