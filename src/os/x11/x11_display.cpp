/*
 * Tries a throwaway connection to the X display and turns a failure into a message.
 */
#include "os/x11/x11_display.h"

#include <cstdlib>

#include "os/x11/x11_headers.h"

namespace dorva::os {

std::optional<std::string> x11_display_problem() {
    const char* name = std::getenv("DISPLAY");
    // An empty value counts as unset; past here name is non-null.
    if (!name || !*name) return "DISPLAY is not set";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::string("cannot open the X display \"") + name + "\"";
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace dorva::os
