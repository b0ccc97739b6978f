#pragma once
// Values that go into the embedded Python scripts are written as Python string
// literals by this one function, so no value can change what a script does.
#include <string>
#include <string_view>

namespace dorva::speech {

// A double-quoted, pure-ASCII Python literal that evaluates to the text
// (UTF-8; invalid bytes become U+FFFD): quotes, backslashes and control
// characters (NUL included) escaped, everything outside ASCII as \u or \U.
std::string python_string_literal(std::string_view text);

// A float as Python source: the shortest decimal that reads back as the same
// number (0.1, 0, 1); infinities and NaN as float("...").
std::string python_float_literal(double value);

}  // namespace dorva::speech
