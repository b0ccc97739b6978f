#pragma once
// Whether the X display the program would run on can be opened at all.
#include <optional>
#include <string>

namespace dorva::os {

// Opens and closes the display named by $DISPLAY; the error text when it cannot be opened.
std::optional<std::string> x11_display_problem();

}  // namespace dorva::os
