#pragma once
// The application window that has the keyboard focus: the window manager's
// active window, or without one the input focus's top-level window.
#include "os/x11/x11_headers.h"

#include <optional>

#include "os/desktop_os.h"

namespace dorva::os::x11 {

// None when no window has the focus.
std::optional<Window> focused_top_level(Display* display);
// Its title (_NET_WM_NAME, else WM_NAME) and class (WM_CLASS), as UTF-8.
ForegroundWindow describe_window(Display* display, Window window);

}  // namespace dorva::os::x11
