#pragma once
// The application window that has the keyboard focus: the window manager's
// active window, or without one the input focus's top-level window.
#include "os/x11/x11_headers.h"

#include <chrono>
#include <optional>

#include "common/status.h"
#include "os/desktop_os.h"

namespace dorva::os::x11 {

// None when no window has the focus.
std::optional<Window> focused_top_level(Display* display);
// Its title (_NET_WM_NAME, else WM_NAME) and class (WM_CLASS), as UTF-8.
ForegroundWindow describe_window(Display* display, Window window);
// Made by this process: its _NET_WM_PID (which Qt writes on every top-level) is ours.
bool made_by_this_process(Display* display, Window window);
bool window_exists(Display* display, Window window);
// Gives the top-level the keyboard focus: through the window manager
// (_NET_ACTIVE_WINDOW, as the user's action at `user_time`), else, or when it
// does not within `bound`, by setting the input focus. Succeeds once
// focused_top_level() is the window.
dorva::Status activate_window(Display* display, Window window, Time user_time, std::chrono::milliseconds bound);

}  // namespace dorva::os::x11
