#pragma once
// The focused application's text caret, as the accessibility bus tells it.
#include <chrono>

#include "common/status.h"
#include "os/desktop_os.h"

namespace dorva::os::x11 {

// Asks the caret helper (dorvalint-caret, beside the program); fails when it
// finds no caret, the bus cannot be reached or no answer came within `bound`
// (the helper is then killed).
Outcome<ScreenPoint> caret_from_accessibility_bus(std::chrono::milliseconds bound);

}  // namespace dorva::os::x11
